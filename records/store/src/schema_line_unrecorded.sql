-- Version 6: the runs without record go to the line's database too. The line's mark keeps how far they have gone,
-- by their rows' own numbers (rowid) in unrecorded: a row is added once and never changed or removed, so the
-- numbers only grow. A file started anew after damage offers them all again, which the line keeps once.
ALTER TABLE line_mark ADD COLUMN unrecorded_upto INTEGER NOT NULL DEFAULT 0
