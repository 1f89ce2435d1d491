-- What a station's database user needs on the line's tables, run by the role that owns them (the one that created
-- the schema) after it created the schema, and again after each upgrade of it: a version may add a table a
-- station writes or reads. Replace qrv_station by the station's role: one role a station, since a station may
-- add runs only under the file ids its own role holds. The use of the schema itself is not the tables' owner's to
-- give: the database's owner gives it once, with the role (see the README).
-- A station adds runs with INSERT ... ON CONFLICT DO NOTHING RETURNING run_no, and compares the runs the server
-- already had by their digests: it reads the runs' keys only, never another station's lots, barcodes or
-- items. Without UPDATE, DELETE and TRUNCATE it can add runs but never change or remove one that is there. It
-- names only the file id or station id it takes: the owner column is always its own user, and of the file ids and
-- station ids it reads only its own, and only the digests of the runs under its own file ids. It reads only its own rows of station_machines, the machine names its runs may carry,
-- which the owner fills (see the README), and the machine names the line has runs of under the station ids it holds.
-- The REVOKE takes back the table-wide reading an earlier version of these grants gave.
REVOKE ALL ON runs, run_items FROM qrv_station;
GRANT SELECT ON schema_version TO qrv_station;
GRANT SELECT (file_id, run_no), INSERT ON runs TO qrv_station;
GRANT INSERT ON run_items TO qrv_station;
GRANT INSERT ON lost_runs TO qrv_station;
GRANT INSERT ON unrecorded TO qrv_station;
GRANT SELECT, INSERT ON run_digests TO qrv_station;
GRANT SELECT, INSERT ON run_identities TO qrv_station;
GRANT SELECT, INSERT ON lost_run_identities TO qrv_station;
GRANT SELECT (file_id, owner_role), INSERT (file_id) ON file_owners TO qrv_station;
GRANT SELECT ON station_machines TO qrv_station;
GRANT SELECT (station_id, owner_role), INSERT (station_id) ON station_owners TO qrv_station;
GRANT SELECT ON station_id_machines TO qrv_station;
