// The line forwarder's speed on a local server of its own:
// 1. one station's file sent by the forwarder, against the server's own bulk load (COPY) of the same rows
//    into tables of the same shape: the ratio is ours / COPY;
// 2. fifty stations' forwarders started at once into one server: runs per second, and runs lost and sent
//    twice (both must be 0).
#include <libpq-fe.h>

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qrv_test/postgres_server.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/temp_dir.h"
#include "records/LineForwarder.h"

using Clock = std::chrono::steady_clock;

namespace {

// The number of items per run in every filled file; the item-row check expects total * kItems.
constexpr int kItems = 5;
constexpr long long kWaitLimitSeconds = 600;

// Deleters for the unique_ptr aliases, so that connections and results are freed on every early
// return.
struct Finish {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct Clear {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Connection = std::unique_ptr<PGconn, Finish>;
using Result = std::unique_ptr<PGresult, Clear>;

bool Exec(PGconn* connection, const std::string& sql) {
  const Result result(PQexec(connection, sql.c_str()));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(connection));
  return false;
}

// Returns -1 when the query fails or gives no row. A failed count therefore never equals a real
// one.
long long Number(PGconn* connection, const std::string& sql) {
  const Result result(PQexec(connection, sql.c_str()));
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) < 1) return -1;
  return std::atoll(PQgetvalue(result.get(), 0, 0));
}

// Waits until the forwarders' servers have committed `expected` new runs in all (asked of the forwarders, so
// the wait adds no load to the server); false past the limit.
bool WaitInserted(const std::vector<std::unique_ptr<records::LineForwarder>>& forwarders, long long expected) {
  // Polls the forwarders' inserted counters every millisecond and sums them. A forwarder that
  // never started keeps this looping until the 600 s limit.
  const auto deadline = Clock::now() + std::chrono::seconds(kWaitLimitSeconds);
  for (;;) {
    long long inserted = 0;
    for (const auto& forwarder : forwarders) inserted += forwarder->Counters().inserted;
    if (inserted >= expected) return true;
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::unique_ptr<records::LineForwarder> StartForwarder(const QString& file, const std::string& conninfo) {
  records::LineForwarderOptions options;
  options.recordsFile = file;
  options.conninfo = QString::fromStdString(conninfo);
  options.poll = std::chrono::milliseconds(20);
  options.retry = std::chrono::milliseconds(200);
  options.log = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toUtf8().constData()); };
  auto forwarder = std::make_unique<records::LineForwarder>(std::move(options));
  QString error;
  // A failed Start is only logged. The forwarder is still returned, and the caller then notices
  // through WaitInserted timing out.
  if (!forwarder->Start(&error)) std::fprintf(stderr, "%s\n", error.toUtf8().constData());
  return forwarder;
}

struct Filled {
  QString path, fileId;
};

// A station's file in `folder` with `runs` runs, a thousand a commit.
std::optional<Filled> FillFile(const std::string& folder, int runs) {
  qrv::test::StationRecordsFile file(QString::fromStdString(folder));
  if (!file.Ready() || !file.AddRuns(runs, kItems, 1000)) {
    std::fprintf(stderr, "%s: %s\n", folder.c_str(), file.Error().toUtf8().constData());
    return std::nullopt;
  }
  return Filled{file.Path(), file.FileId()};
}

// The table's rows as the server writes them for COPY.
std::string CopyOut(PGconn* connection, const std::string& table) {
  std::string data;
  if (PQresultStatus(Result(PQexec(connection, ("COPY " + table + " TO STDOUT").c_str())).get()) != PGRES_COPY_OUT)
    return data;
  char* buffer = nullptr;
  for (int n; (n = PQgetCopyData(connection, &buffer, 0)) > 0; PQfreemem(buffer)) data.append(buffer, n);
  Result(PQgetResult(connection));
  return data;
}

bool CopyIn(PGconn* connection, const std::string& table, const std::string& data) {
  if (PQresultStatus(Result(PQexec(connection, ("COPY " + table + " FROM STDIN").c_str())).get()) != PGRES_COPY_IN)
    return false;
  // The whole text goes in one PQputCopyData. Success needs the data and the end to be accepted
  // and the final result to be COMMAND_OK.
  const bool sent = PQputCopyData(connection, data.data(), static_cast<int>(data.size())) == 1 &&
                    PQputCopyEnd(connection, nullptr) == 1;
  const Result result(PQgetResult(connection));
  return sent && PQresultStatus(result.get()) == PGRES_COMMAND_OK;
}

int OneStation(qrv::test::TempDir& dir, qrv::test::PostgresServer& server, int runs) {
  const std::optional<Filled> file = FillFile(dir.File("one"), runs);
  if (!file) return 1;
  const Connection db(PQconnectdb(server.ConnInfo().c_str()));
  // The forwarder's time covers everything from its start until its counters report all runs
  // inserted.
  const auto began = Clock::now();
  std::vector<std::unique_ptr<records::LineForwarder>> forwarder;
  forwarder.push_back(StartForwarder(file->path, server.ConnInfo()));
  if (!WaitInserted(forwarder, runs)) return 1;
  const double ours = std::chrono::duration<double>(Clock::now() - began).count();
  forwarder.clear();
  if (Number(db.get(), "SELECT count(*) FROM runs") != runs) return std::fprintf(stderr, "runs missing\n"), 1;

  // The same rows, as the server itself writes and reads them, into tables of the same shape.
  const std::string runRows = CopyOut(db.get(), "runs"), itemRows = CopyOut(db.get(), "run_items");
  if (!Exec(db.get(), "CREATE TABLE copy_runs (LIKE runs INCLUDING ALL); "
                      "CREATE TABLE copy_items (LIKE run_items INCLUDING ALL)"))
    return 1;
  const auto copyBegan = Clock::now();
  const bool copied = Exec(db.get(), "BEGIN") && CopyIn(db.get(), "copy_runs", runRows) &&
                      CopyIn(db.get(), "copy_items", itemRows) && Exec(db.get(), "COMMIT");
  const double copy = std::chrono::duration<double>(Clock::now() - copyBegan).count();
  if (!copied || Number(db.get(), "SELECT count(*) FROM copy_runs") != runs) return std::fprintf(stderr, "COPY failed\n"), 1;
  std::printf("one station, %d runs of %d items: forwarder %.3f s (%.0f runs/s), COPY %.3f s (%.0f runs/s), "
              "ratio %.2f\n",
              runs, kItems, ours, runs / ours, copy, runs / copy, ours / copy);
  return 0;
}

int FiftyStations(qrv::test::TempDir& dir, qrv::test::PostgresServer& server, int stations, int runsEach) {
  // A separate database, so the rows from the one-station run are not counted here.
  if (!server.Exec("CREATE DATABASE line_many")) return std::fprintf(stderr, "%s\n", server.Error().c_str()), 1;
  const std::string conninfo = server.ConnInfo(qrv::test::PostgresServer::kOwner, "line_many");
  std::vector<QString> files;
  for (int i = 0; i < stations; ++i) {
    const std::optional<Filled> file = FillFile(dir.File("station" + std::to_string(i)), runsEach);
    if (!file) return 1;
    files.push_back(file->path);
  }
  const Connection db(PQconnectdb(conninfo.c_str()));
  const long long total = static_cast<long long>(stations) * runsEach;
  // The files are filled before the clock starts, so the time covers forwarding alone.
  const auto began = Clock::now();
  std::vector<std::unique_ptr<records::LineForwarder>> forwarders;
  for (const QString& file : files) forwarders.push_back(StartForwarder(file, conninfo));
  const bool all = WaitInserted(forwarders, total);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  long long offered = 0, inserted = 0;
  for (auto& forwarder : forwarders) {
    // Each forwarder is stopped before its counters are read, so the counters no longer change.
    forwarder->Stop();
    offered += forwarder->Counters().offered;
    inserted += forwarder->Counters().inserted;
  }
  // With distinct (file_id, run_no) pairs, lost is total - distinct, duplicated is rows -
  // distinct, and sent twice is offered - inserted. For example, total 50000, distinct 49990 and
  // rows 50002 give 10 lost and 12 duplicated.
  const long long distinct = Number(db.get(), "SELECT count(*) FROM (SELECT DISTINCT file_id, run_no FROM runs) k");
  const long long rows = Number(db.get(), "SELECT count(*) FROM runs");
  const long long items = Number(db.get(), "SELECT count(*) FROM run_items");
  std::printf("%d stations, %d runs each, started at once into one server: %.3f s, %.0f runs/s; lost %lld, "
              "duplicated %lld, sent twice %lld; items %lld of %lld\n",
              stations, runsEach, seconds, total / seconds, total - distinct, rows - distinct, offered - inserted,
              items, total * kItems);
  // It succeeds only if the wait finished and every count matches exactly.
  return all && distinct == total && rows == total && offered == inserted && items == total * kItems ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and the range check then rejects it with exit code
  // 2.
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int runsEach = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (runs < 1 || runs > 10000000 || runsEach < 1 || runsEach > 1000000)
    return std::fprintf(stderr, "usage: bench_records_line [runs 1..10000000] [runs a station 1..1000000]\n"), 2;
  qrv::test::TempDir dir;
  qrv::test::PostgresServer server(dir.path());
  if (!server.Init()) return std::fprintf(stderr, "%s\n", server.Error().c_str()), 1;
  const int one = OneStation(dir, server, runs);
  // The fifty-station pass runs even when the one-station pass failed. The exit code is 1 if
  // either failed.
  const int many = FiftyStations(dir, server, 50, runsEach);
  return one || many;
}
