// records_generate FOLDER RUNS [RUNS_PER_LOT]: a station's records file of RUNS runs in FOLDER/records.sqlite.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "Generate.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // It needs the folder and the run count, plus an optional lot size; anything else prints the
  // usage.
  if (args.size() < 3 || args.size() > 4) {
    std::fprintf(stderr, "usage: records_generate FOLDER RUNS [RUNS_PER_LOT]\n");
    return 1;
  }
  records::bench::GenerateOptions options;
  bool ok = true;
  options.runs = args[2].toLongLong(&ok);
  // toLongLong clears ok when the text is not a number, and the lot size is read only when the run
  // count parsed. Range checks are left to Generate.
  if (ok && args.size() == 4) options.runsPerLot = args[3].toLongLong(&ok);
  QString error;
  if (!ok || !records::bench::Generate(args[1], options, &error)) {
    // ok tells which failure happened: a parse error, or Generate's own error text.
    std::fprintf(stderr, "records_generate: %s\n", ok ? error.toUtf8().constData() : "RUNS and RUNS_PER_LOT are numbers");
    return 1;
  }
  std::printf("%lld runs in %s/records.sqlite\n", static_cast<long long>(options.runs), args[1].toUtf8().constData());
  return 0;
}
