-- Version 3: the counted runs whose record could not be kept (the waiting runs' bound overflowed, or the
-- station ended while they waited), one row each, so that every reader can say how many runs it misses.
-- A site starts one run at a time: its number and start time name the run.
CREATE TABLE IF NOT EXISTS unrecorded(
  site INTEGER NOT NULL,
  start_utc_ms INTEGER NOT NULL,
  site_letter TEXT, lot TEXT, machine_name TEXT, station_id TEXT,
  PRIMARY KEY(site, start_utc_ms));
