// report --out FILE.html [--lot L] [--since T] [--until T] [--station S]
#include "ReportCommand.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QSqlQuery>

#include "CommandLine.h"
#include "Exit.h"
#include "TimeArg.h"
#include "records/charts/ReportHtml.h"

namespace records::cli {
namespace {

bool TimeOption(const Context& context, const char* name, qint64* ms) {
  if (!context.parser.isSet(QLatin1String(name))) return true;
  const std::optional<qint64> parsed = ParseTime(context.parser.value(QLatin1String(name)));
  if (!parsed) {
    context.err << "qrv-records: --" << name << " '" << context.parser.value(QLatin1String(name))
                << "' is neither a date (2026-12-31, 2026-12-31T08:00) nor milliseconds\n";
    return false;
  }
  *ms = *parsed;
  return true;
}

// The machine of the newest run in the span's file, for the page's heading.
QString StationOf(QSqlDatabase& db, const Span& span) {
  if (!span.station.isEmpty()) return span.station;
  QSqlQuery query(db);
  query.setForwardOnly(true);
  if (!query.exec(QStringLiteral("SELECT machine_name FROM runs WHERE run_no = (SELECT MAX(run_no) FROM runs)")) ||
      !query.next())
    return QStringLiteral("station");
  return query.value(0).toString();
}

bool WritePage(const QString& path, const QString& html, QString* error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit()) {
    *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace

Application MakeApplication(int& argc, char** argv) {
  Application made;
  const QList<QByteArray> positional = PositionalBytes(argc, argv);
  if (positional.isEmpty() || positional.front() != "report") {
    made.app = std::make_unique<QCoreApplication>(argc, argv);
    return made;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt's GUI start looks into the user's runtime folder, which a shell without a login session (a service,
  // cron, su) does not name; Qt would then make one of its own and warn. The report gets a private one, made
  // as that folder must be (the user's alone) and removed at its end.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    made.runtimeDir = std::make_unique<QTemporaryDir>();
    if (made.runtimeDir->isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(made.runtimeDir->path()));
  }
  made.app = std::make_unique<QApplication>(argc, argv);
  return made;
}

int RunReport(const Context& context) {
  if (!context.args.isEmpty() || !context.parser.isSet(QStringLiteral("out"))) {
    context.err << "qrv-records: report takes --out FILE.html and no argument\n";
    return kExitBadArgument;
  }
  if (!RefuseOptions(context, {"by", "format", "hex"})) return kExitBadArgument;
  Span span;
  span.lot = context.parser.value(QStringLiteral("lot"));
  span.station = context.parser.value(QStringLiteral("station"));
  if (!TimeOption(context, "since", &span.sinceUtcMs) || !TimeOption(context, "until", &span.untilUtcMs) ||
      !RefuseEmptySpan(context, span.sinceUtcMs, span.untilUtcMs))
    return kExitBadArgument;

  QSqlDatabase* db = nullptr;
  if (const int opened = context.open(db); opened != kExitOk) return opened;
  QString error;
  const std::optional<charts::YieldFigures> figures = charts::ReadFigures(*db, span, &error);
  if (!figures) {
    context.err << "qrv-records: the report's queries failed: " << error << '\n';
    return kExitQueryFailed;
  }
  const charts::ReportHeading heading{StationOf(*db, span), charts::SpanText(span), TimeText(QDateTime::currentMSecsSinceEpoch())};
  const QString out = context.parser.value(QStringLiteral("out"));
  if (!WritePage(out, charts::ReportHtml(*figures, heading), &error)) {
    context.err << "qrv-records: the report could not be written to " << out << ": " << error << '\n';
    return kExitNotWritten;
  }
  context.out << "qrv-records: report of " << heading.span << " (" << figures->totals.runs << " runs) written to " << out
              << '\n';
  return kExitOk;
}

}  // namespace records::cli
