-- Version 2 of the station's records file: each row of station is one file id, from the run it starts at, with
-- the place (machine and folder) the file took it in. A file copied or moved elsewhere starts a new id there,
-- so the runs it makes never share a line server's key with the runs its original makes.
ALTER TABLE station ADD COLUMN first_run_no INTEGER NOT NULL DEFAULT 1;
ALTER TABLE station ADD COLUMN home TEXT
