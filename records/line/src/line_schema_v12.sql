-- Version 12 of the line's database: the counted runs a station could not keep a record of (its records file locked,
-- full or failing until it ended, or past its bound), one row each as its own file keeps them, so that the line's
-- readers say them beside the runs lost with a damaged file, as the station's own do. A run without record is named
-- by its machine, site and start: the line keeps it once however often it is offered, and its readers leave out one
-- whose run the line holds after all. A station adds them as it adds runs, under the file ids it owns, the machine
-- names it was given and the station ids it holds; it reads none.
CREATE TABLE IF NOT EXISTS unrecorded(
  machine_name TEXT NOT NULL,
  site BIGINT NOT NULL,
  start_utc_ms BIGINT NOT NULL,
  site_letter TEXT, lot TEXT, station_id TEXT,
  file_id TEXT NOT NULL,
  PRIMARY KEY(machine_name, site, start_utc_ms));
CREATE INDEX IF NOT EXISTS unrecorded_lot_start ON unrecorded(lot, start_utc_ms);
ALTER TABLE unrecorded ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON unrecorded;
CREATE POLICY readable ON unrecorded FOR SELECT USING (true);
DROP POLICY IF EXISTS own_files ON unrecorded;
CREATE POLICY own_files ON unrecorded FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user));
DROP POLICY IF EXISTS own_machines ON unrecorded;
CREATE POLICY own_machines ON unrecorded AS RESTRICTIVE FOR INSERT
  WITH CHECK (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user));
DROP POLICY IF EXISTS claimed_stations ON unrecorded;
CREATE POLICY claimed_stations ON unrecorded AS RESTRICTIVE FOR INSERT
  WITH CHECK (station_id IS NULL OR
              station_id IN (SELECT s.station_id FROM station_owners s WHERE s.owner_role = current_user))
