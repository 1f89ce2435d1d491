// Qt SQL's registry of connections is one for the process: the recorder, the file check, the forwarder and the
// Yield reader add, find and remove their own connections in it at the same time. The ThreadSanitizer build
// reports the registry's lock met by two threads at once unless every use goes through records/Connections.h.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/Connections.h"

namespace records {
namespace {

TEST(RecordsConnections, ThreadsAddFindAndRemoveTheirOwnConnectionsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::mutex lock;
  std::vector<std::string> wrong;
  const auto say = [&](const QString& what) {
    const std::lock_guard guard(lock);
    wrong.push_back(what.toStdString());
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &say] {
      for (int round = 0; round < kRounds; ++round) {
        const QString name = QStringLiteral("registry_test_%1_%2").arg(t).arg(round);
        {
          QSqlDatabase added = AddConnection(QStringLiteral("QSQLITE"), name);
          added.setDatabaseName(name);
          const QSqlDatabase found = FindConnection(name);
          if (!HasConnection(name) || found.databaseName() != name) say(name + QStringLiteral(" not found as added"));
        }
        RemoveConnection(name);
        if (HasConnection(name) || FindConnection(name).isValid()) say(name + QStringLiteral(" found after removal"));
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong, the first: " << wrong.front();
}

}  // namespace
}  // namespace records
