-- Version 5: a run carried from a damaged file whose own row read but whose items did not is kept with its
-- result, and says so here (1), rather than being lost whole. Every other run has 0. Its items are not in
-- run_items.
ALTER TABLE runs ADD COLUMN items_unread INTEGER NOT NULL DEFAULT 0;
-- The yield's readers count them on every refresh: through this index, which holds them alone.
CREATE INDEX IF NOT EXISTS runs_items_unread ON runs(run_no) WHERE items_unread = 1
