-- What a station's database user needs on the line's database, run once by the schema's owner after the
-- first station (or the owner itself) created the schema. Replace qrv_station by the station's role.
-- INSERT ... ON CONFLICT DO NOTHING needs INSERT and SELECT only; without UPDATE, DELETE and TRUNCATE a
-- station can add runs but never change or remove one that is already there.
GRANT USAGE ON SCHEMA public TO qrv_station;
GRANT SELECT ON schema_version TO qrv_station;
GRANT SELECT, INSERT ON runs, run_items TO qrv_station;
