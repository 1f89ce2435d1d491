-- Version 6 of the line's database: a station's user adds runs and lost runs only under what the line's readers
-- select a station by that is its own. A reader selects a station by its machine name or its station id; the
-- machine name was held to the names the owner gave the user (version 4) but the station id was free, so a user
-- could add runs under another machine's name as their station id, and a lost run without a machine name passed.
-- A station's id is the one its store made, a UUID, and never a machine name: a station id of any other form is
-- refused, so a machine's name selects only runs under the machine names given to their user. A null station id
-- selects no station. A lost run now needs a machine name the user was given, as a run does.
CREATE OR REPLACE FUNCTION is_station_id(id text) RETURNS boolean LANGUAGE sql IMMUTABLE
  AS $$SELECT id ~* '^\{?[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\}?$'$$;
DROP POLICY IF EXISTS own_stations ON runs;
CREATE POLICY own_stations ON runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (station_id IS NULL OR is_station_id(station_id));
DROP POLICY IF EXISTS own_stations ON lost_runs;
CREATE POLICY own_stations ON lost_runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (station_id IS NULL OR is_station_id(station_id));
DROP POLICY IF EXISTS own_machines ON lost_runs;
CREATE POLICY own_machines ON lost_runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (machine_name IN (SELECT m.machine_name FROM station_machines m WHERE m.role_name = current_user))
