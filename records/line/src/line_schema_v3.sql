-- Version 3 of the line's database: a station's user adds runs only under file ids it owns, so no station can
-- take another's next keys and stop its sending. A file id belongs to the user that first sent runs under it
-- (file_owners); a station whose id another user holds takes a new one. The tables' owner is held by no policy;
-- reading stays with the grants, so every policy for reading lets through whatever the grants let read. An id
-- of runs sent before this version belongs to the first user who sends under it again. The check of a run or
-- item row looks the user's own ids up once a statement, in a table of one row an id.
CREATE TABLE IF NOT EXISTS file_owners(
  file_id TEXT PRIMARY KEY,
  owner_role TEXT NOT NULL DEFAULT current_user,
  claimed_at TIMESTAMPTZ NOT NULL DEFAULT now());
ALTER TABLE file_owners ENABLE ROW LEVEL SECURITY;
ALTER TABLE runs ENABLE ROW LEVEL SECURITY;
ALTER TABLE run_items ENABLE ROW LEVEL SECURITY;
ALTER TABLE run_digests ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON file_owners;
CREATE POLICY readable ON file_owners FOR SELECT USING (true);
DROP POLICY IF EXISTS own_claims ON file_owners;
CREATE POLICY own_claims ON file_owners FOR INSERT WITH CHECK (owner_role = current_user);
DROP POLICY IF EXISTS readable ON runs;
CREATE POLICY readable ON runs FOR SELECT USING (true);
DROP POLICY IF EXISTS own_files ON runs;
CREATE POLICY own_files ON runs FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user));
DROP POLICY IF EXISTS readable ON run_items;
CREATE POLICY readable ON run_items FOR SELECT USING (true);
DROP POLICY IF EXISTS own_files ON run_items;
CREATE POLICY own_files ON run_items FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user));
DROP POLICY IF EXISTS readable ON run_digests;
CREATE POLICY readable ON run_digests FOR SELECT USING (true);
DROP POLICY IF EXISTS own_files ON run_digests;
CREATE POLICY own_files ON run_digests FOR INSERT
  WITH CHECK (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user))
