-- Version 10 of the line's database: a run a station carried from a damaged records file without its items, which
-- did not read there, says so (items_unread = 1), as it does in the station's file, so that the line's readers
-- count it in the yield, leave it out of the items' figures and say why, as the station's own do. A run of the
-- line before this version has none: it reads as one with its items, the line cannot know better. Whether a run's
-- items read is no part of its content: the digest leaves it out, so a run sent with its items and offered again
-- from a carried file without them is the run the line has, and the digests kept before this version stay right.
ALTER TABLE runs ADD COLUMN IF NOT EXISTS items_unread INTEGER;
CREATE OR REPLACE FUNCTION run_digest(run jsonb) RETURNS text LANGUAGE sql IMMUTABLE
  AS $$SELECT md5(jsonb_strip_nulls(run - 'file_id' - 'run_no' - 'items_unread')::text)$$;
-- The readers count them on every question of the yield: through this index, which holds them alone.
CREATE INDEX IF NOT EXISTS runs_items_unread ON runs(start_utc_ms) WHERE items_unread = 1
