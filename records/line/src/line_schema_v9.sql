-- Version 9 of the line's database: a lost run is on the line once, whatever key it comes under, as a run is
-- (version 7). A station file whose head was damaged after a damage cost it runs carries them under a new file id
-- and may offer them again: the line knows a lost run by what names it, its machine and the file id and number it
-- was counted under in the file that lost it (counted_file_id; the row's file_id is the id it came under), and does
-- not add it again under another key. Its site is not known. A lost run the line holds already is known by its own
-- key; those doubled before this version keep their rows, the identity going to one of them. A station adds
-- identities as it adds lost runs, under the file ids it owns and the machine names it was given, and reads only
-- those of its machine names.
ALTER TABLE lost_runs ADD COLUMN IF NOT EXISTS counted_file_id TEXT;
CREATE TABLE IF NOT EXISTS lost_run_identities(
  machine_name TEXT NOT NULL,
  counted_file_id TEXT NOT NULL,
  run_no BIGINT NOT NULL,
  file_id TEXT NOT NULL,
  PRIMARY KEY(machine_name, counted_file_id, run_no));
INSERT INTO lost_run_identities
  SELECT machine_name, COALESCE(counted_file_id, file_id), run_no, file_id FROM lost_runs
  WHERE machine_name IS NOT NULL
  ON CONFLICT DO NOTHING;
ALTER TABLE lost_run_identities ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_machines_read ON lost_run_identities;
CREATE POLICY own_machines_read ON lost_run_identities FOR SELECT
  USING (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user));
DROP POLICY IF EXISTS own_files ON lost_run_identities;
CREATE POLICY own_files ON lost_run_identities FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user));
DROP POLICY IF EXISTS own_machines ON lost_run_identities;
CREATE POLICY own_machines ON lost_run_identities AS RESTRICTIVE FOR INSERT
  WITH CHECK (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user))
