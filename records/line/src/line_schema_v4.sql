-- Version 4 of the line's database: a station's user adds runs only under the machine names the line's owner
-- gave it (station_machines, a row a user and machine name), so no station's runs can pass for another
-- machine's. A user the table gives no machine name adds no runs at all. Only the owner writes the table; a
-- user reads its own rows, which the check of its runs looks up once a statement. The check is restrictive:
-- a run passes it and the file id check of version 3 both. Any role reads the schema's version, so a role
-- given only the reading of runs and items knows which schema it reads.
CREATE TABLE IF NOT EXISTS station_machines(
  role_name TEXT NOT NULL,
  machine_name TEXT NOT NULL,
  PRIMARY KEY(role_name, machine_name));
ALTER TABLE station_machines ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON station_machines;
CREATE POLICY own_rows ON station_machines FOR SELECT USING (role_name = current_user);
DROP POLICY IF EXISTS own_machines ON runs;
CREATE POLICY own_machines ON runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user));
GRANT SELECT ON schema_version TO PUBLIC
