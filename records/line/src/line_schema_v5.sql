-- Version 5 of the line's database: the counted runs a damaged station file cost, one row each under the key the
-- run had there, so that the line says them beside its runs. A lost run the line already holds (sent before the
-- damage) is no gap: its readers count only those it lacks. A station adds them as it adds runs, under the file
-- ids it owns and the machine names it was given (a lost run whose machine is not known passes that check).
CREATE TABLE IF NOT EXISTS lost_runs(
  file_id TEXT NOT NULL,
  run_no BIGINT NOT NULL,
  station_id TEXT, machine_name TEXT, lot TEXT, start_utc_ms BIGINT,
  damaged_file TEXT, found_utc_ms BIGINT,
  PRIMARY KEY(file_id, run_no));
CREATE INDEX IF NOT EXISTS lost_runs_lot_start ON lost_runs(lot, start_utc_ms);
ALTER TABLE lost_runs ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON lost_runs;
CREATE POLICY readable ON lost_runs FOR SELECT USING (true);
DROP POLICY IF EXISTS own_files ON lost_runs;
CREATE POLICY own_files ON lost_runs FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user));
DROP POLICY IF EXISTS own_machines ON lost_runs;
CREATE POLICY own_machines ON lost_runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (machine_name IS NULL OR
              machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user))
