// module BARCODE: every run of one module on every station, oldest first, with the items it failed.
#include "Commands.h"
#include "Exit.h"
#include "TimeArg.h"
#include "records/Query.h"

namespace records::cli {
namespace {

QString ResultOf(const ModuleRun& run) {
  if (run.stopped) return QStringLiteral("STOP");
  return run.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString FailedItemsOf(const ModuleRun& run) {
  QStringList items;
  for (const FailedItem& item : run.failedItems)
    items << QStringLiteral("%1 (%2%3)").arg(item.item).arg(item.code).arg(
                 item.message.isEmpty() ? QString() : QStringLiteral(": ") + item.message);
  return items.join(QLatin1String("; "));
}

}  // namespace

int RunModule(const Context& context) {
  if (context.args.size() != 1) {
    context.err << "qrv-records: module takes one barcode (given " << context.args.size() << ")\n";
    return kExitBadArgument;
  }
  if (!RefuseOptions(context, {"lot", "since", "until", "station", "by", "out"})) return kExitBadArgument;
  QSqlDatabase* db = nullptr;
  if (const int opened = context.open(db); opened != kExitOk) return opened;
  const Query query(*db);
  const auto runs = query.Module(context.args.front().toUtf8());
  if (!runs) {
    context.err << "qrv-records: the module query failed: " << query.Error() << '\n';
    return kExitQueryFailed;
  }
  Table table;
  table.columns = {"start_utc", "station", "site", "board", "lot", "source", "result", "code", "run_ms", "message",
                   "failed_items"};
  for (const ModuleRun& run : *runs)
    table.rows.push_back({TimeText(run.startUtcMs), run.machineName, run.siteLetter, run.board, run.lot, run.source,
                          ResultOf(run), run.handlerCode, run.runMs, run.message, FailedItemsOf(run)});
  if (context.format == Format::Table) {
    table.notes << QStringLiteral("%1 run(s) of %2, oldest first; STOP is a run a stop ended, not a failure of the "
                                  "module.").arg(runs->size()).arg(context.args.front());
  }
  Write(context.out, table, context.format);
  return kExitOk;
}

bool RefuseOptions(const Context& context, const QStringList& names) {
  for (const QString& name : names) {
    if (!context.parser.isSet(name)) continue;
    context.err << "qrv-records: --" << name << " is not an option of this command\n";
    return false;
  }
  return true;
}

}  // namespace records::cli
