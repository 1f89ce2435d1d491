-- Version 8 of the line's database: a station id is its first user's, as a file id is (version 3). A reader selects
-- a station by its id as by its machine name, and version 6 held the id to the form a station's store makes, not
-- to its station: a user that knew another station's id could add runs and lost runs under it, under its own
-- machine names, and they counted as that station's. A station claims the ids its rows carry before it sends them
-- (station_owners); a user adds a run or a lost run only under a station id it holds, or none. A user reads only
-- its own claims, never another station's id. The ids of the store's form the line holds already go to the user
-- who sent under them first (the earliest claim of their file ids); the README gives the owner the query that
-- lists ids more than one user sent under, and the statement that gives an id to another user.
CREATE TABLE IF NOT EXISTS station_owners(
  station_id TEXT PRIMARY KEY,
  owner_role TEXT NOT NULL DEFAULT current_user,
  claimed_at TIMESTAMPTZ NOT NULL DEFAULT now());
INSERT INTO station_owners(station_id, owner_role, claimed_at)
  SELECT DISTINCT ON (s.station_id) s.station_id, o.owner_role, o.claimed_at
  FROM (SELECT station_id, file_id FROM runs UNION SELECT station_id, file_id FROM lost_runs) s
  JOIN file_owners o ON o.file_id = s.file_id
  WHERE is_station_id(s.station_id)
  ORDER BY s.station_id, o.claimed_at, o.owner_role
  ON CONFLICT DO NOTHING;
ALTER TABLE station_owners ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_claims_read ON station_owners;
CREATE POLICY own_claims_read ON station_owners FOR SELECT USING (owner_role = current_user);
DROP POLICY IF EXISTS own_claims ON station_owners;
CREATE POLICY own_claims ON station_owners FOR INSERT
  WITH CHECK (owner_role = current_user AND is_station_id(station_id));
DROP POLICY IF EXISTS claimed_stations ON runs;
CREATE POLICY claimed_stations ON runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (station_id IS NULL OR
              station_id IN (SELECT s.station_id FROM station_owners s WHERE s.owner_role = current_user));
DROP POLICY IF EXISTS claimed_stations ON lost_runs;
CREATE POLICY claimed_stations ON lost_runs AS RESTRICTIVE FOR INSERT
  WITH CHECK (station_id IS NULL OR
              station_id IN (SELECT s.station_id FROM station_owners s WHERE s.owner_role = current_user))
