-- Version 7 of the line's database: a run is on the line once, whatever key it comes under. A station file whose
-- head was damaged (its file ids, its mark) carries its runs under a new file id and may offer them again: the line
-- knows a run by what names it, its machine, site and start, with the same content (its digest), and does not add
-- it again under another key. Other content under the same machine, site and start is another run (two stations
-- under one machine name) and goes in. Runs doubled before this version keep their rows, the identity going to one
-- of them, so no upgrade fails on them; a run without a machine, site or start has no identity and is keyed alone.
-- A station adds identities as it adds runs, under the file ids it owns and the machine names it was given, and
-- reads only those of its machine names: never another station's starts.
CREATE TABLE IF NOT EXISTS run_identities(
  machine_name TEXT NOT NULL,
  site BIGINT NOT NULL,
  start_utc_ms BIGINT NOT NULL,
  digest TEXT NOT NULL,
  file_id TEXT NOT NULL,
  run_no BIGINT NOT NULL,
  PRIMARY KEY(machine_name, site, start_utc_ms, digest));
INSERT INTO run_identities
  SELECT machine_name, site, start_utc_ms, run_digest(to_jsonb(runs)), file_id, run_no FROM runs
  WHERE machine_name IS NOT NULL AND site IS NOT NULL AND start_utc_ms IS NOT NULL
  ON CONFLICT DO NOTHING;
ALTER TABLE run_identities ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_machines_read ON run_identities;
CREATE POLICY own_machines_read ON run_identities FOR SELECT
  USING (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user));
DROP POLICY IF EXISTS own_files ON run_identities;
CREATE POLICY own_files ON run_identities FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user));
DROP POLICY IF EXISTS own_machines ON run_identities;
CREATE POLICY own_machines ON run_identities AS RESTRICTIVE FOR INSERT
  WITH CHECK (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user))
