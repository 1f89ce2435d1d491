-- Version 13 of the line's database: a station reads only its own of the file ids' owners and of the runs' digests.
-- Any station read which role holds every file id, and the digest of every run: which files the other stations send
-- under, and a check of any run it could guess. A station needs its own alone: whether it holds a file id it claims,
-- and the digests of the runs under its own file ids, to tell a run it sends again from another run of the same key.
-- The tables' owner, held by no policy, reads them all.
DROP POLICY IF EXISTS readable ON file_owners;
DROP POLICY IF EXISTS own_claims_read ON file_owners;
CREATE POLICY own_claims_read ON file_owners FOR SELECT USING (owner_role = current_user);
DROP POLICY IF EXISTS readable ON run_digests;
DROP POLICY IF EXISTS own_files_read ON run_digests;
CREATE POLICY own_files_read ON run_digests FOR SELECT
  USING (file_id IN (SELECT o.file_id FROM file_owners o WHERE o.owner_role = current_user))
