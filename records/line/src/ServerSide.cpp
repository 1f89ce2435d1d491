#include "ServerSide.h"

namespace records {
namespace {

// One statement a batch: the runs the server lacks go in with their digests, and the items of those runs
// only (a run the server has came with its items in its own batch). A run is known by its identity first (its
// machine, site and start with its content): one the line holds under another key (a file whose head was damaged
// carries its runs under a new id) does not go in again; the identity taken first, two connections offering the
// same run at once add it once. The rows travel as one JSON array a table, spread by the server over the table's
// own columns; a column the file has and the server lacks is ignored. The runs the server had come back with what
// names them and the digests of what was sent, to be compared. The runs a damaged file cost go beside them, known
// likewise by what names them (their machine and the file id and number they were counted under): one the line
// holds under another key does not go in again. Last, each station id of the batch that the line's runs and the
// batch's together have of more than one machine name, with those names.
constexpr const char* kInsertBatch =
    "WITH incoming AS (SELECT * FROM json_populate_recordset(NULL::runs, $1::json)), "
    "identities AS (SELECT r.machine_name, r.site, r.start_utc_ms, run_digest(to_jsonb(r)), r.file_id, r.run_no "
    "FROM incoming r WHERE r.machine_name IS NOT NULL AND r.site IS NOT NULL AND r.start_utc_ms IS NOT NULL), "
    "new_identities AS (INSERT INTO run_identities SELECT * FROM identities ON CONFLICT DO NOTHING RETURNING run_no), "
    "new_runs AS (INSERT INTO runs SELECT * FROM incoming WHERE run_no IN (SELECT run_no FROM new_identities) OR "
    "run_no NOT IN (SELECT run_no FROM identities) ON CONFLICT DO NOTHING RETURNING run_no), "
    "new_items AS (INSERT INTO run_items SELECT i.* FROM json_populate_recordset(NULL::run_items, $2::json) i "
    "WHERE i.run_no IN (SELECT run_no FROM new_runs) RETURNING 1), "
    "new_digests AS (INSERT INTO run_digests SELECT r.file_id, r.run_no, run_digest(to_jsonb(r)) FROM incoming r "
    "WHERE r.run_no IN (SELECT run_no FROM new_runs)), "
    "incoming_lost AS (SELECT * FROM json_populate_recordset(NULL::lost_runs, $3::json)), "
    "lost_identities AS (SELECT l.machine_name, COALESCE(l.counted_file_id, l.file_id), l.run_no, l.file_id "
    "FROM incoming_lost l WHERE l.machine_name IS NOT NULL), "
    "new_lost_identities AS (INSERT INTO lost_run_identities SELECT * FROM lost_identities ON CONFLICT DO NOTHING "
    "RETURNING run_no), "
    "new_lost AS (INSERT INTO lost_runs SELECT * FROM incoming_lost WHERE run_no IN "
    "(SELECT run_no FROM new_lost_identities) OR run_no NOT IN (SELECT run_no FROM lost_identities) "
    "ON CONFLICT DO NOTHING) "
    "SELECT (SELECT count(*) FROM new_runs), (SELECT count(*) FROM new_items), "
    "(SELECT json_agg(json_build_object('run_no', r.run_no, 'digest', run_digest(to_jsonb(r)), 'machine_name', "
    "r.machine_name, 'site', r.site, 'start_utc_ms', r.start_utc_ms)) FROM incoming r "
    "WHERE r.run_no NOT IN (SELECT run_no FROM new_runs)), "
    "(SELECT string_agg(station_id || ': ' || names, '; ' ORDER BY station_id) FROM (SELECT station_id, "
    "string_agg(quote_literal(machine_name), ', ' ORDER BY machine_name) AS names FROM (SELECT station_id, machine_name "
    "FROM station_id_machines WHERE station_id IN (SELECT station_id FROM incoming UNION SELECT station_id FROM "
    "incoming_lost) UNION SELECT station_id, machine_name FROM incoming UNION SELECT station_id, machine_name FROM "
    "incoming_lost) p WHERE station_id IS NOT NULL AND machine_name IS NOT NULL GROUP BY station_id "
    "HAVING count(*) > 1) d)";

// Of the runs the server had, those whose stored digest is not the one sent, unless the line holds the same run
// under another key: the run is there once, under the key it came with first. An identity under the batch's own
// key proves nothing (it was taken in this batch, before its run met other content there). A separate statement
// of the same transaction: it sees a run another connection committed while the insert waited for it.
constexpr const char* kOtherContent =
    "SELECT s.run_no FROM json_to_recordset($2::json) "
    "AS s(run_no bigint, digest text, machine_name text, site bigint, start_utc_ms bigint) "
    "LEFT JOIN run_digests d ON d.file_id = $1 AND d.run_no = s.run_no "
    "WHERE d.digest IS DISTINCT FROM s.digest AND NOT EXISTS (SELECT 1 FROM run_identities i WHERE "
    "i.machine_name = s.machine_name AND i.site = s.site AND i.start_utc_ms = s.start_utc_ms AND "
    "i.digest = s.digest AND (i.file_id, i.run_no) <> ($1, s.run_no)) ORDER BY s.run_no";

// The runs without record a station could not keep, beside its runs: the line keeps each once, by what names it.
constexpr const char* kInsertUnrecorded =
    "INSERT INTO unrecorded SELECT * FROM json_populate_recordset(NULL::unrecorded, $1::json) ON CONFLICT DO NOTHING";

// A file id and a station id go to the first user who sends under them. Whether one is this user's is asked in a
// statement of its own: it sees a claim that another connection committed while the claim waited for it.
constexpr const char* kClaimFile = "INSERT INTO file_owners(file_id) VALUES ($1) ON CONFLICT DO NOTHING";
constexpr const char* kOwnedFile =
    "SELECT EXISTS (SELECT 1 FROM file_owners WHERE file_id = $1 AND owner_role = current_user), current_user";
constexpr const char* kClaimStation = "INSERT INTO station_owners(station_id) VALUES ($1) ON CONFLICT DO NOTHING";
constexpr const char* kOwnedStation =
    "SELECT EXISTS (SELECT 1 FROM station_owners WHERE station_id = $1 AND owner_role = current_user), current_user";

// The machine names of the batch's runs and lost runs the user was not given, a few of them by name, and the user.
constexpr int kMachinesNamed = 3;
constexpr const char* kRefusedMachines =
    "WITH refused AS (SELECT DISTINCT r.machine_name FROM (SELECT machine_name FROM "
    "json_populate_recordset(NULL::runs, $1::json) UNION ALL SELECT machine_name FROM "
    "json_populate_recordset(NULL::lost_runs, $3::json)) r "
    "WHERE NOT EXISTS (SELECT 1 FROM station_machines m WHERE m.role_name = current_user AND "
    "m.machine_name = r.machine_name)) "
    "SELECT (SELECT count(*) FROM refused), (SELECT string_agg(COALESCE(quote_literal(machine_name), 'none'), ', ') "
    "FROM (SELECT machine_name FROM refused ORDER BY machine_name LIMIT $2::int) n), current_user";

// A table's rows of the batch as the statements take them: an empty array when it has none.
const char* RowsJson(qint64 rows, const QByteArray& json) { return rows > 0 ? json.constData() : "[]"; }

QString Value(const LineResult& result, int column) { return QString::fromUtf8(PQgetvalue(result.get(), 0, column)); }

std::optional<Claim> ClaimId(LineLink& link, const char* claim, const char* owned, const QString& id,
                             QString* error) {
  const QByteArray bound = id.toUtf8();
  LineResult answer;
  if (link.Exec(claim, {bound.constData()}, error)) answer = link.Exec(owned, {bound.constData()}, error);
  if (!answer || PQntuples(answer.get()) != 1) return std::nullopt;
  return Claim{QByteArray(PQgetvalue(answer.get(), 0, 0)) == "t", Value(answer, 1)};
}

}  // namespace

bool BoundStatements(LineLink& link, std::chrono::milliseconds limit, QString* error) {
  const QByteArray ms = QByteArray::number(static_cast<qint64>(limit.count()));
  if (link.Exec("SELECT set_config('statement_timeout', $1, false)", {ms.constData()}, error)) return true;
  *error = QStringLiteral("[RECORDS] line database: bounding its statements: %1").arg(*error);
  return false;
}

std::optional<bool> ClaimFileId(LineLink& link, const QString& fileId, QString* error) {
  const std::optional<Claim> claim = ClaimId(link, kClaimFile, kOwnedFile, fileId, error);
  if (!claim) *error = QStringLiteral("[RECORDS] line database: claiming the file id %1: %2").arg(fileId, *error);
  return claim ? std::optional<bool>(claim->owned) : std::nullopt;
}

std::optional<Claim> ClaimStationId(LineLink& link, const QString& stationId, QString* error) {
  const std::optional<Claim> claim = ClaimId(link, kClaimStation, kOwnedStation, stationId, error);
  if (!claim)
    *error = QStringLiteral("[RECORDS] line database: claiming the station id %1: %2").arg(stationId, *error);
  return claim;
}

bool BeginBatch(LineLink& link, const Batch& batch, QString* error) {
  const std::vector<const char*> rows = {RowsJson(batch.runs, batch.runsJson), RowsJson(batch.items, batch.itemsJson),
                                         RowsJson(batch.lost, batch.lostJson)};
  if (link.ExecScript("BEGIN", error) && link.Send(kInsertBatch, rows, error))
    return true;
  *error = QStringLiteral("[RECORDS] line database: sending a batch: %1").arg(*error);
  return false;
}

std::optional<BatchAnswer> FinishBatch(LineLink& link, const Batch& batch, QString* error) {
  const LineResult added = link.Receive(error);
  if (!added || PQntuples(added.get()) != 1) {
    *error = QStringLiteral("[RECORDS] line database: adding a batch: %1").arg(*error);
    return std::nullopt;
  }
  BatchAnswer answer;
  answer.inserted = QByteArray(PQgetvalue(added.get(), 0, 0)).toLongLong();
  answer.sharedIds = Value(added, 3);
  if (PQgetisnull(added.get(), 0, 2)) return answer;
  const QByteArray fileId = batch.fileId.toUtf8();
  const LineResult other = link.Exec(kOtherContent, {fileId.constData(), PQgetvalue(added.get(), 0, 2)}, error);
  if (!other) {
    *error = QStringLiteral("[RECORDS] line database: comparing runs it had: %1").arg(*error);
    return std::nullopt;
  }
  for (int row = 0; row < PQntuples(other.get()); ++row)
    answer.otherContent.push_back(QByteArray(PQgetvalue(other.get(), row, 0)).toLongLong());
  return answer;
}

bool AddUnrecorded(LineLink& link, const QByteArray& json, QString* error) {
  if (link.ExecScript("BEGIN", error) && link.Exec(kInsertUnrecorded, {json.constData()}, error)) return true;
  *error = QStringLiteral("[RECORDS] line database: adding runs without record: %1").arg(*error);
  return false;
}

bool CommitBatch(LineLink& link, QString* error) {
  if (link.ExecScript("COMMIT", error)) return true;
  *error = QStringLiteral("[RECORDS] line database: committing a batch: %1").arg(*error);
  return false;
}

std::optional<QString> MachinesRefused(LineLink& link, const Batch& batch, QString* error) {
  const QByteArray named = QByteArray::number(kMachinesNamed);
  const LineResult refused =
      link.Exec(kRefusedMachines,
                {RowsJson(batch.runs, batch.runsJson), named.constData(), RowsJson(batch.lost, batch.lostJson)}, error);
  if (!refused || PQntuples(refused.get()) != 1) {
    *error = QStringLiteral("[RECORDS] line database: reading the machine names its user was given: %1").arg(*error);
    return std::nullopt;
  }
  const qint64 count = Value(refused, 0).toLongLong();
  if (count == 0) return QString();
  const QString more = count > kMachinesNamed ? QStringLiteral(" and %1 more").arg(count - kMachinesNamed) : QString();
  return QStringLiteral("[RECORDS] the line's database refuses runs of the machine name%1 %2%3 from its user %4: "
                        "the line's owner gives a user the machine names it sends under (station_machines, see the "
                        "README's records line)")
      .arg(count == 1 ? QString() : QStringLiteral("s"), Value(refused, 1), more, Value(refused, 2));
}

bool RollBackBatch(LineLink& link, QString* error) {
  if (link.ExecScript("ROLLBACK", error)) return true;
  *error = QStringLiteral("[RECORDS] line database: taking a batch back: %1").arg(*error);
  return false;
}

}  // namespace records
