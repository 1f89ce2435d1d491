#pragma once
// Records for tests: a run of a few fields, and a plain connection to a file to look at what was stored.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

#include "records/RunRecord.h"

namespace records::test {

// A passing run of site `site` with one item per entry of `itemCodes` (the item "I<n>").
RunRecord MakeRun(int site, QString lot, qint64 startUtcMs, const std::vector<int>& itemCodes = {0});

// Overwrites the root pages of `tables` and of their indexes in the closed file at `path`, the rest left whole (a
// table of one page, as `station` or `line_mark`, loses it whole): how many pages; -1 on failure.
qint64 DamageTables(const QString& path, const QStringList& tables);
// DamageTables of the runs table, which has indexes: false unless they were overwritten too.
bool DamageRunPages(const QString& path);

// Overwrites the leaf page in the middle of `tree` (a table or an index) in the closed file at `path`, the
// header, the schema and every other page left whole; `rows` is how many rows that page held.
bool DamageMiddleLeaf(const QString& path, const QString& tree, qint64* rows);

// `runs` runs written to <folder>/records.sqlite, the file damaged and its carry stopped by the station's close
// after `ranges` ranges of 1,000 runs: records-carry.sqlite then holds how far it got, and there is no
// records.sqlite. False with `error` set when a step fails.
bool StopCarry(const QString& folder, int runs, int ranges, QString* error);

// Overwrites the interior page in the middle of `tree`'s second level (a table or an index) in the closed file at
// `path`, its root and leaves left whole; `rows` is how many rows the leaves below it hold. False when the tree has
// no such page (it is too small).
bool DamageMiddleInterior(const QString& path, const QString& tree, qint64* rows);

// A connection of its own to `path` (with the driver's `options`, as QSQLITE_OPEN_READONLY), removed with the
// object. Every test reads and changes a file beside the station's threads through it: it takes its name in
// Qt SQL's registry as they do (records/Connections.h).
// A file that is not there is not made unless `missing` says so: a test looking at the station's file while the
// station has moved it aside would otherwise leave an empty one in its place, where the station's new file cannot
// be renamed in.
class Connection {
 public:
  enum class Missing { Fail, Make };
  explicit Connection(const QString& path, const QString& options = QString(), Missing missing = Missing::Fail);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  QSqlDatabase& db() { return m_db; }
  // The first column of the first row of `sql`, as text ("<error: ...>" when it fails).
  std::string One(const QString& sql);

 private:
  QString m_name;
  QSqlDatabase m_db;
};

// Another process's write transaction on the station's file in `folder`, held until Release().
class WriteLock {
 public:
  explicit WriteLock(const QString& folder);
  ::testing::AssertionResult Take();
  ::testing::AssertionResult Release();

 private:
  Connection m_connection;
};

}  // namespace records::test
