-- Version 2 of the line's database: a digest of each run's content beside its key. A station may read no
-- more of the runs than their keys, and still tells a run it sends again (the same digest) from another
-- station's run under the same key (another digest), which it then says. A column that is null counts as
-- missing, so a later column, null in older runs, leaves their digests as they were.
CREATE OR REPLACE FUNCTION run_digest(run jsonb) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$SELECT md5(jsonb_strip_nulls(run - 'file_id' - 'run_no')::text)$$;
CREATE TABLE IF NOT EXISTS run_digests(
  file_id TEXT NOT NULL,
  run_no BIGINT NOT NULL,
  digest TEXT NOT NULL,
  PRIMARY KEY(file_id, run_no));
INSERT INTO run_digests SELECT file_id, run_no, run_digest(to_jsonb(runs)) FROM runs ON CONFLICT DO NOTHING;
