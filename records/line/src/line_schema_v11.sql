-- Version 11 of the line's database: the machine names each station id has runs and lost runs of. A PC cloned with
-- a station's folder and started once before its machine name was changed keeps the original's station id, and its
-- runs go under it beside the original's from then on: the stations sending under an id learn here that another
-- machine name sends under it too. The server keeps the table itself as rows come, are set apart or go, whoever
-- writes them (a station's batch, the owner's statements), through a function of the tables' owner: no station
-- writes it. A station reads the rows of the ids it holds alone; a reader counts them from the runs it reads.
CREATE TABLE IF NOT EXISTS station_id_machines(
  station_id TEXT NOT NULL,
  machine_name TEXT NOT NULL,
  PRIMARY KEY(station_id, machine_name));
INSERT INTO station_id_machines
  SELECT station_id, machine_name FROM runs WHERE station_id IS NOT NULL AND machine_name IS NOT NULL
  UNION SELECT station_id, machine_name FROM lost_runs WHERE station_id IS NOT NULL AND machine_name IS NOT NULL
  ON CONFLICT DO NOTHING;
-- A pair goes once no run and no lost run carries it; the statement's own rows are its transition tables.
CREATE OR REPLACE FUNCTION keep_station_id_machines() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
  SET search_path FROM CURRENT AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    DELETE FROM station_id_machines m USING (SELECT DISTINCT station_id, machine_name FROM old_rows) o
      WHERE m.station_id = o.station_id AND m.machine_name = o.machine_name
      AND NOT EXISTS (SELECT 1 FROM runs r WHERE r.station_id = o.station_id AND r.machine_name = o.machine_name)
      AND NOT EXISTS (SELECT 1 FROM lost_runs l WHERE l.station_id = o.station_id AND l.machine_name = o.machine_name);
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    INSERT INTO station_id_machines SELECT DISTINCT station_id, machine_name FROM new_rows
      WHERE station_id IS NOT NULL AND machine_name IS NOT NULL ON CONFLICT DO NOTHING;
  END IF;
  RETURN NULL;
END $$;
DROP TRIGGER IF EXISTS station_id_machines_added ON runs;
CREATE TRIGGER station_id_machines_added AFTER INSERT ON runs REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION keep_station_id_machines();
DROP TRIGGER IF EXISTS station_id_machines_changed ON runs;
CREATE TRIGGER station_id_machines_changed AFTER UPDATE ON runs REFERENCING OLD TABLE AS old_rows
  NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION keep_station_id_machines();
DROP TRIGGER IF EXISTS station_id_machines_removed ON runs;
CREATE TRIGGER station_id_machines_removed AFTER DELETE ON runs REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION keep_station_id_machines();
DROP TRIGGER IF EXISTS station_id_machines_added ON lost_runs;
CREATE TRIGGER station_id_machines_added AFTER INSERT ON lost_runs REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION keep_station_id_machines();
DROP TRIGGER IF EXISTS station_id_machines_changed ON lost_runs;
CREATE TRIGGER station_id_machines_changed AFTER UPDATE ON lost_runs REFERENCING OLD TABLE AS old_rows
  NEW TABLE AS new_rows FOR EACH STATEMENT EXECUTE FUNCTION keep_station_id_machines();
DROP TRIGGER IF EXISTS station_id_machines_removed ON lost_runs;
CREATE TRIGGER station_id_machines_removed AFTER DELETE ON lost_runs REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION keep_station_id_machines();
ALTER TABLE station_id_machines ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS held_ids ON station_id_machines;
CREATE POLICY held_ids ON station_id_machines FOR SELECT
  USING (station_id IN (SELECT s.station_id FROM station_owners s WHERE s.owner_role = current_user))
