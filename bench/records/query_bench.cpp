// The one-lot yield by site and a module's look-up on station files of 10k, 100k and 1M runs: with the indexes
// they answer from the lot's or the barcode's rows alone, so 1M takes about what 100k takes (at most 2x).
#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "Generate.h"
#include "MedianTime.h"
#include "qrv_test/temp_dir.h"
#include "records/Connections.h"
#include "records/Query.h"

namespace {

constexpr int kRepeats = 15;

struct Figures {
  double yieldMs = 0, moduleMs = 0;
};

bool Measure(std::int64_t runs, Figures* figures) {
  qrv::test::TempDir dir;
  const QString folder = QString::fromStdString(dir.path());
  records::bench::GenerateOptions options;
  options.runs = runs;
  QString error;
  if (!records::bench::Generate(folder, options, &error)) {
    std::fprintf(stderr, "generate %lld: %s\n", static_cast<long long>(runs), error.toUtf8().constData());
    return false;
  }
  bool ok = true;
  {
    QSqlDatabase db = records::AddConnection(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QDir(folder).filePath(QStringLiteral("records.sqlite")));
    if (!db.open()) return false;
    const records::Query query(db);
    records::Span lot;
    lot.lot = records::bench::LotOf(runs / 2, options);  // a full lot in the middle of the file
    const QByteArray barcode = records::bench::BarcodeOf(runs / 2);
    figures->yieldMs =
        records_bench::MedianMs(kRepeats, [&] { return query.Yield(lot, records::By::Site).has_value(); }, &ok);
    figures->moduleMs = records_bench::MedianMs(kRepeats, [&] { return query.Module(barcode).has_value(); }, &ok);
    if (!ok) std::fprintf(stderr, "query failed: %s\n", query.Error().toUtf8().constData());
    db.close();
  }
  records::RemoveConnection(QStringLiteral("bench"));
  std::printf("%8lld runs: one-lot yield by site %8.3f ms, module look-up %8.3f ms\n", static_cast<long long>(runs),
              figures->yieldMs, figures->moduleMs);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Figures small, medium, large;
  if (!Measure(10000, &small) || !Measure(100000, &medium) || !Measure(1000000, &large)) return 1;
  std::printf("1M / 100k one-lot yield by site: %.2f (at most 2)\n", large.yieldMs / medium.yieldMs);
  std::printf("1M / 100k module look-up:        %.2f (at most 2)\n", large.moduleMs / medium.moduleMs);
  return 0;
}
