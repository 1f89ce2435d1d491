-- Version 1 of the line's database: every station's runs, keyed by the file they were counted in. Every
-- statement may run again over a half-made schema and completes it in place. A run's items come in the
-- run's own transaction and nothing a station may do removes a run, so run_items needs no foreign key, whose
-- check per item row would cost the server that every station shares a look-up into runs.
CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runs(
  file_id TEXT NOT NULL,
  run_no BIGINT NOT NULL,
  station_id TEXT, line_name TEXT, machine_name TEXT, host_name TEXT, version TEXT, model TEXT, lot TEXT,
  site BIGINT, site_letter TEXT, board BIGINT, para BIGINT,
  source TEXT, server BIGINT, port BIGINT,
  barcode BYTEA, start_fields TEXT,
  start_utc_ms BIGINT, end_utc_ms BIGINT, run_ms BIGINT,
  result_code BIGINT, handler_code BIGINT, message TEXT,
  passed INTEGER, stopped INTEGER, dual_pair BIGINT,
  PRIMARY KEY(file_id, run_no));
CREATE TABLE IF NOT EXISTS run_items(
  file_id TEXT NOT NULL,
  run_no BIGINT NOT NULL,
  idx BIGINT NOT NULL,
  item TEXT, library TEXT, code BIGINT, result TEXT, message TEXT, attempts BIGINT, time_ms BIGINT,
  PRIMARY KEY(file_id, run_no, idx));
CREATE INDEX IF NOT EXISTS runs_lot_start ON runs(lot, start_utc_ms);
CREATE INDEX IF NOT EXISTS runs_barcode ON runs(barcode);
CREATE INDEX IF NOT EXISTS runs_start ON runs(start_utc_ms);
CREATE INDEX IF NOT EXISTS runs_machine_start ON runs(machine_name, start_utc_ms);
CREATE INDEX IF NOT EXISTS runs_station_start ON runs(station_id, start_utc_ms);
CREATE INDEX IF NOT EXISTS run_items_item ON run_items(item);
