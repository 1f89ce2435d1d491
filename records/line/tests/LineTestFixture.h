#pragma once
// A line server of the test's own, started fresh for each test, and what the tests ask of it.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

#include "qrv_test/postgres_server.h"
#include "qrv_test/station_records_file.h"
#include "qrv_test/temp_dir.h"
#include "records/LineForwarder.h"
#include "records/Query.h"

namespace qrv::test {

// The platform error log's lines, as a forwarder's thread says them.
class LogLines {
 public:
  std::function<void(const QString&)> Sink() {
    return [this](const QString& line) {
      const std::lock_guard lock(m_mutex);
      m_lines << line;
    };
  }
  QStringList Lines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  mutable std::mutex m_mutex;
  QStringList m_lines;
};

class LineTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs of `fileId` on the server, counted by key and in all; -1 on error.
  long long ServerRuns(const QString& fileId);
  long long ServerItems(const QString& fileId);
  // A login role for one station with the rights the README gives it, on the schema its owner made, given the
  // machine name of the runs StationRecordsFile makes.
  ::testing::AssertionResult MakeStationRole(const std::string& role);
  // A forwarder of `file` into the server as `user`, quick to retry, started.
  std::unique_ptr<records::LineForwarder> Forwarder(const QString& file, const std::string& user,
                                                    LogLines* log = nullptr, qint64 batchRuns = 50,
                                                    std::function<bool(qint64)> afterCommit = {});
  QString File(const char* name) const { return QString::fromStdString(m_dir.File(name)); }
  // What a reader of the line counts of `station` (a machine name or a station id): "passed/runs, N without
  // record"; the error in <>.
  std::string Figures(const QString& station);

  TempDir m_dir;
  PostgresServer m_server{m_dir.path()};
  std::chrono::milliseconds m_statementTimeout{30000};  // of the forwarders made from now on
};

// What `ask` reads of the line's database opened as `qrv-records --line CONNINFO` opens it; the opening's error
// in <>.
std::string AskLine(const std::string& conninfo, const std::function<std::string(const records::Query&)>& ask);

// What a reader is given of the counted runs without record and of those without their items: "site:runs",
// "lost:runs" or "items:runs"; the error in <>.
std::string Gap(const records::Query& query);
std::string LineGap(const std::string& conninfo);

// The rights of records/line/src/station_grants.sql given to `role`.
std::string StationGrants(const std::string& role);
// The owner's statement, as the README has it, that lets `role` send runs under `machine`.
std::string GiveMachine(const std::string& role, const std::string& machine);
// The owner's query, as the README has it, that lists the second copies of the lost runs a line held twice before
// its version 9.
inline constexpr const char* kLostRunsHeldTwice =
    "SELECT l.* FROM lost_runs l WHERE EXISTS (SELECT 1 FROM lost_runs e WHERE e.machine_name = l.machine_name AND "
    "e.run_no = l.run_no AND e.damaged_file = l.damaged_file AND e.file_id < l.file_id)";
// The owner's statements, as the README has them, that give the station id `id` to `role`.
std::string GiveStationId(const std::string& role, const QString& id);
// The owner's statements, as the README has them, that set the runs of the PC cloned under the name `clone` apart
// from the station id `id`.
std::string PartClone(const QString& id, const std::string& clone);
// The owner's step, as the README has it, that moves the station of `machine` from the role `from` to `to`.
std::string MoveStation(const std::string& from, const std::string& to, const std::string& machine);

}  // namespace qrv::test

// Lets the waits print what they saw of the link.
namespace records {
void PrintTo(const LineState& state, std::ostream* out);
}
