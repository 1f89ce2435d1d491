-- Version 4: the counted runs a damaged file cost, one row each: numbered in the file that was moved aside, no
-- longer readable when its readable runs were carried into a new one. A number is kept once, so a file damaged
-- again counts its earlier losses once. The site is not known. The lot, the station and the start are those of
-- the readable run before it (its start is no later than the lost run's), so that a span finds it.
CREATE TABLE IF NOT EXISTS lost_runs(
  run_no INTEGER PRIMARY KEY,
  file_id TEXT, station_id TEXT, machine_name TEXT, lot TEXT, start_utc_ms INTEGER,
  damaged_file TEXT NOT NULL,
  found_utc_ms INTEGER NOT NULL)
