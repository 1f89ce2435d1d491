/*
 * Helpers for the store's tests. MakeRun builds a RunRecord whose fields follow from its site and
 * start. The Damage functions checkpoint a records file, close their connection, then overwrite
 * chosen SQLite pages with 'x' bytes, choosing the pages through sqlite_master root pages or
 * dbstat. Connection opens a uniquely named Qt SQL connection that by default does not create a
 * missing file. StopCarry and WriteLock build on it to stage a stopped carry and another writer's
 * lock.
 */
#include "RecordsFixture.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <tuple>
#include <utility>
#include <vector>

#include "records/Connections.h"
#include "records/Store.h"

namespace records::test {

RunRecord MakeRun(int site, QString lot, qint64 startUtcMs, const std::vector<int>& itemCodes) {
  RunRecord run;
  run.lineName = QStringLiteral("LINE-1");
  run.machineName = QStringLiteral("ST-1");
  run.hostName = QStringLiteral("host");
  run.version = QStringLiteral("1.0.0.1");
  run.model = QStringLiteral("Sim_Model");
  run.lot = std::move(lot);
  run.site = site;
  // Site 2 gives the letter "C"; board, server and port are derived too, so sites 0 and 1 share
  // server 0 and port 7701.
  run.siteLetter = QString(QChar('A' + site));
  run.board = site % 4;
  run.source = QStringLiteral("handler");
  run.server = site / 2;
  run.port = 7701 + site / 2;
  run.startFields = QStringLiteral("{}");
  run.startUtcMs = startUtcMs;
  run.endUtcMs = startUtcMs + 400;
  run.runMs = 400;
  run.passed = true;
  run.handlerCode = 0;  // a made run's result reached its handler
  for (size_t i = 0; i < itemCodes.size(); ++i) {
    ItemRecord item;
    item.idx = static_cast<int>(i);
    item.item = QStringLiteral("I%1").arg(i + 1);
    item.library = QStringLiteral("lib%1").arg(i + 1);
    item.code = itemCodes[i];
    item.result = itemCodes[i] == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL");
    item.attempts = 1;
    item.timeMs = 50;
    run.items.push_back(item);
    // Each nonzero code overwrites the run's codes, so the last failing item wins: codes {0, 3, 5}
    // give passed false and resultCode 5.
    if (itemCodes[i] != 0) {
      run.passed = false;
      run.resultCode = itemCodes[i];
      run.handlerCode = itemCodes[i];
    }
  }
  return run;
}

qint64 DamageTables(const QString& path, const QStringList& tables) {
  std::vector<qint64> pages;
  qint64 pageSize = 0;
  {
    // The connection lives in its own scope so it is closed before the file is opened raw. The
    // TRUNCATE checkpoint moves WAL content into the main file, so no WAL copy of a page
    // supersedes the overwrite.
    Connection c(path);
    QSqlQuery q(c.db());
    if (!q.exec("PRAGMA wal_checkpoint(TRUNCATE)") || !q.exec("PRAGMA page_size") || !q.next()) return -1;
    pageSize = q.value(0).toLongLong();
    for (const QString& table : tables) {
      // `tbl_name` matches the table and each of its indexes; `rootpage > 0` leaves out entries
      // with no b-tree of their own.
      q.prepare("SELECT rootpage FROM sqlite_master WHERE tbl_name = ? AND rootpage > 0");
      q.addBindValue(table);
      if (!q.exec()) return -1;
      while (q.next()) pages.push_back(q.value(0).toLongLong());
    }
  }
  QFile file(path);
  // An unknown table name leaves `pages` empty and gives -1.
  if (pages.empty() || pageSize <= 0 || !file.open(QIODevice::ReadWrite)) return -1;
  const QByteArray garbage(static_cast<qsizetype>(pageSize), 'x');
  for (const qint64 page : pages)
    if (!file.seek((page - 1) * pageSize) || file.write(garbage) != garbage.size()) return -1;
  return static_cast<qint64>(pages.size());
}

// At least two roots means the table's own root plus at least one index root.
bool DamageRunPages(const QString& path) { return DamageTables(path, {QStringLiteral("runs")}) >= 2; }

namespace {

// The page in the middle of the pages `sql` gives (its number and a count, in the tree's order) of the closed file
// at `path` overwritten with garbage; `count` is the page's. False when `sql` gives fewer than `fewest` pages.
bool DamageMiddlePage(const QString& path, const QString& sql, const QString& tree, size_t fewest, qint64* count) {
  qint64 page = 0, pageSize = 0;
  {
    Connection c(path);
    QSqlQuery q(c.db());
    if (!q.exec("PRAGMA wal_checkpoint(TRUNCATE)") || !q.exec("PRAGMA page_size") || !q.next()) return false;
    pageSize = q.value(0).toLongLong();
    q.prepare(sql);
    q.addBindValue(tree);
    if (!q.exec()) return false;
    std::vector<std::pair<qint64, qint64>> pages;
    while (q.next()) pages.emplace_back(q.value(0).toLongLong(), q.value(1).toLongLong());
    if (pages.size() < fewest) return false;
    // The index size / 2 picks the middle page: with 5 pages it picks the third, and with 4 pages
    // also the third.
    std::tie(page, *count) = pages[pages.size() / 2];
  }
  QFile file(path);
  const QByteArray garbage(static_cast<qsizetype>(pageSize), 'x');
  return pageSize > 0 && file.open(QIODevice::ReadWrite) && file.seek((page - 1) * pageSize) &&
         file.write(garbage) == garbage.size();
}

}  // namespace

// SQLite's own account of its pages (dbstat), in the tree's order.
bool DamageMiddleLeaf(const QString& path, const QString& tree, qint64* rows) {
  // Asking for at least three leaves makes the chosen leaf neither the first nor the last of the
  // tree.
  return DamageMiddlePage(
      path, QStringLiteral("SELECT pageno, ncell FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path"),
      tree, 3, rows);
}

// The second level's pages are those whose path has one step below the root's ("/001/"); the rows below one are
// its leaves', whose paths start with its own.
bool DamageMiddleInterior(const QString& path, const QString& tree, qint64* rows) {
  return DamageMiddlePage(
      path,
      QStringLiteral("SELECT i.pageno, (SELECT SUM(l.ncell) FROM dbstat l WHERE l.name = i.name AND "
                     "l.pagetype = 'leaf' AND substr(l.path, 1, length(i.path)) = i.path) FROM dbstat i "
                     "WHERE i.name = ? AND i.pagetype = 'internal' AND length(i.path) = 5 ORDER BY i.path"),
      tree, 2, rows);
}

Connection::Connection(const QString& path, const QString& options, Missing missing) {
  // The static atomic counter gives every Connection a distinct registry name across threads:
  // records_test_0, records_test_1 and so on.
  static std::atomic<int> counter{0};
  m_name = QStringLiteral("records_test_%1").arg(counter.fetch_add(1));
  m_db = AddConnection(QStringLiteral("QSQLITE"), m_name);
  // A read-only open never makes a file; a writing one is kept from it by SQLite's own URI mode.
  if (missing == Missing::Make || options.contains(QLatin1String("QSQLITE_OPEN_READONLY"))) {
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(options);
  } else {
    // A URI with mode=rw makes SQLite fail on a missing file instead of creating it. The path is
    // encoded as a file URL so that characters such as spaces in test folder names survive.
    m_db.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw"));
    // The caller's options are kept and QSQLITE_OPEN_URI is added, so the driver reads the name as
    // a URI.
    m_db.setConnectOptions(options.isEmpty() ? QStringLiteral("QSQLITE_OPEN_URI")
                                             : options + QStringLiteral(";QSQLITE_OPEN_URI"));
  }
  // The result of open is not checked; a failed open shows up in the first query, for instance as
  // "<error: ...>" from One.
  m_db.open();
}

Connection::~Connection() {
  m_db.close();
  // The handle is dropped before removal so that no QSqlDatabase still refers to the named
  // connection when it is removed.
  m_db = QSqlDatabase();
  RemoveConnection(m_name);
}

std::string Connection::One(const QString& sql) {
  QSqlQuery query(m_db);
  if (!query.exec(sql)) return "<error: " + query.lastError().text().toStdString() + ">";
  if (!query.next()) return "<no row>";
  return query.value(0).toString().toStdString();
}

bool StopCarry(const QString& folder, int runs, int ranges, QString* error) {
  {
    Store store;
    std::vector<RunRecord> records;
    // Run i is on site i % 8 with start i + 1 and two passing items.
    for (int i = 0; i < runs; ++i) records.push_back(MakeRun(i % 8, QStringLiteral("L"), i + 1, {0, 0}));
    std::vector<const RunRecord*> pointers;
    for (const RunRecord& run : records) pointers.push_back(&run);
    // The Store's scope ends before the damage, so the file is closed when its pages are
    // overwritten.
    if (store.Open(folder) != Store::OpenResult::Ok || !store.Write(pointers)) {
      *error = store.Error();
      return false;
    }
  }
  qint64 lost = 0;
  if (!DamageMiddleLeaf(QDir(folder).filePath(QLatin1String(kRecordsFileName)), QStringLiteral("runs"), &lost)) {
    *error = QStringLiteral("the runs could not be damaged");
    return false;
  }
  Store store;
  // The hook returns true only on its (ranges + 1)th call, counting from zero; ranges = 2 stops on
  // the third call.
  store.SetCarryHooks([ranges, asked = 0]() mutable { return asked++ == ranges; }, {});
  // Open must succeed first; then StartAnew must report Stopped, since the hook broke the carry
  // off.
  if (store.Open(folder) != Store::OpenResult::Ok || store.StartAnew() != Store::OpenResult::Stopped) {
    *error = QStringLiteral("the carry was not stopped: ") + store.Error();
    return false;
  }
  return true;
}

// The default options with Missing::Fail mean a folder without records.sqlite leaves the
// connection unopened, so Take fails.
WriteLock::WriteLock(const QString& folder) : m_connection(QDir(folder).filePath("records.sqlite")) {}

::testing::AssertionResult WriteLock::Take() {
  QSqlQuery begin(m_connection.db());
  // BEGIN EXCLUSIVE takes the write lock at once, so the station's writes wait or fail until
  // Release commits.
  if (begin.exec("BEGIN EXCLUSIVE")) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << begin.lastError().text().toStdString();
}

::testing::AssertionResult WriteLock::Release() {
  QSqlQuery commit(m_connection.db());
  if (commit.exec("COMMIT")) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << commit.lastError().text().toStdString();
}

}  // namespace records::test
