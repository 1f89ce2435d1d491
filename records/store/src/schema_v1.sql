-- Version 1 of the station's records file. Every statement is idempotent so that a file half made by an
-- older build (tables without their indexes, no version row) is completed in place, never rebuilt.
CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS station(
  station_id TEXT NOT NULL,
  file_id TEXT NOT NULL,
  created_utc_ms INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runs(
  run_no INTEGER PRIMARY KEY AUTOINCREMENT,
  station_id TEXT, line_name TEXT, machine_name TEXT, host_name TEXT, version TEXT, model TEXT, lot TEXT,
  site INTEGER, site_letter TEXT, board INTEGER, para INTEGER,
  source TEXT, server INTEGER, port INTEGER,
  barcode BLOB, start_fields TEXT,
  start_utc_ms INTEGER, end_utc_ms INTEGER, run_ms INTEGER,
  result_code INTEGER, handler_code INTEGER, message TEXT,
  passed INTEGER, stopped INTEGER, dual_pair INTEGER);
CREATE TABLE IF NOT EXISTS run_items(
  run_no INTEGER NOT NULL REFERENCES runs(run_no),
  idx INTEGER NOT NULL,
  item TEXT, library TEXT, code INTEGER, result TEXT, message TEXT, attempts INTEGER, time_ms INTEGER,
  PRIMARY KEY(run_no, idx));
CREATE TABLE IF NOT EXISTS line_mark(forwarded_upto INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS runs_lot_start ON runs(lot, start_utc_ms);
CREATE INDEX IF NOT EXISTS runs_barcode ON runs(barcode);
CREATE INDEX IF NOT EXISTS runs_start ON runs(start_utc_ms);
CREATE INDEX IF NOT EXISTS runs_machine_start ON runs(machine_name, start_utc_ms);
CREATE INDEX IF NOT EXISTS run_items_item ON run_items(item);
