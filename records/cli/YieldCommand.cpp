// yield: runs, passes, failures, stops and yields of the runs a span holds, grouped by one key.
#include <map>

#include "Commands.h"
#include "Exit.h"
#include "TimeArg.h"
#include "records/Query.h"
#include "records/charts/YieldFigures.h"

namespace records::cli {
namespace {

// Maps each word that --by accepts to its grouping key. It is built once, on the first call, and
// RunYield uses it both for the lookup and for the end check, so a word missing here is refused
// with kExitBadArgument.
const std::map<QString, By>& Keys() {
  static const std::map<QString, By> keys = {
      {QStringLiteral("site"), By::Site},   {QStringLiteral("board"), By::Board},
      {QStringLiteral("item"), By::Item},   {QStringLiteral("code"), By::Code},
      {QStringLiteral("lot"), By::Lot},     {QStringLiteral("station"), By::Station},
      {QStringLiteral("hour"), By::Hour},   {QStringLiteral("day"), By::Day}};
  return keys;
}

// Returns -1 when the option is absent (no bound), the parsed milliseconds when the value reads,
// and nullopt after printing the error and setting *bad when it does not. The caller turns nullopt
// into -1 as well, so only *bad tells a bad value from an absent one.
std::optional<qint64> TimeOption(const Context& context, const QString& name, bool* bad) {
  if (!context.parser.isSet(name)) return -1;
  const auto ms = ParseTime(context.parser.value(name));
  if (!ms) {
    context.err << "qrv-records: --" << name << " '" << context.parser.value(name)
                << "' is neither a date (2026-12-31, 2026-12-31T08:00) nor milliseconds\n";
    *bad = true;
  }
  return ms;
}

// Under the table, or on standard error where the output is data alone.
void Note(const Context& context, Table& table, const QString& note) {
  // Only the table format carries notes; csv and json keep standard output to data alone, so their
  // notes go to standard error.
  if (context.format == Format::Table)
    table.notes << note;
  else
    context.err << "qrv-records: " << note << '\n';
}

// Quotes each machine name and joins them with ", ", for example ST-1 and ST-1 CLONE become
// 'ST-1', 'ST-1 CLONE'.
QString SharedText(const SharedStationId& id) {
  QStringList names;
  for (const QString& name : id.machineNames) names << QLatin1Char('\'') + name + QLatin1Char('\'');
  return QStringLiteral("Station id %1 has runs of the machine names %2 here: a PC cloned from a station and started "
                        "before its MachineName was changed sends under that station's id, as a machine renamed does; "
                        "the README's records line says how to part a clone's runs from the station's.")
      .arg(id.stationId, names.join(QStringLiteral(", ")));
}

// A negative share means there is no yield and gives a null cell, which csv prints empty and json
// as null, rather than a yield of 0.
QVariant Percent(double share) { return share < 0 ? QVariant() : QVariant(YieldPercent(share, 2)); }

QVariantList RowOf(const QString& key, qint64 runs, qint64 passed, qint64 failed, qint64 stopped, double yield,
                   double firstPass) {
  // The cells must follow the order of the columns that TableOf sets.
  return {key, runs, passed, failed, stopped, Percent(yield), Percent(firstPass)};
}

Table TableOf(const QString& by, const std::vector<YieldRow>& rows, const Totals& total, Format format) {
  Table table;
  // The first column is named after the --by word, for example "site", which becomes the csv
  // header and the json key of each row.
  table.columns = {by, "runs", "passed", "failed", "stopped", "yield_pct", "first_pass_yield_pct"};
  for (const YieldRow& r : rows)
    table.rows.push_back(RowOf(r.key, r.runs, r.passed, r.failed, r.stopped, r.yield, r.firstPassYield));
  // Only the table format gets the total row and the notes, so csv and json rows are the groups
  // alone.
  if (format == Format::Table) {
    table.rows.push_back(RowOf("total", total.runs, total.passed, total.failed, total.stopped, total.yield,
                               total.firstPassYield));
    table.notes << "Yield is passed / runs, as the station's screen counts it: a stopped run (STOP) counts against"
                   " it, and stands in its own column beside the failed ones. Yields are cut to two places, not"
                   " rounded, as on the station; empty where there is no run."
                << "First-pass yield: the first run of each barcode in the span (a stopped first run left out);"
                   " empty where no run has a barcode.";
    if (by == QLatin1String("item"))
      table.notes << "By item: a run counts under every item it ran; a stopped run is stopped at its last item.";
    if (by == QLatin1String("code"))
      table.notes << "By code: failed runs by the module's own code, the station's before the model's table maps it"
                     " for the handler; beside it each code the handler was sent for them with its count (none: the"
                     " result reached no handler).";
  }
  return table;
}

// Beside each module's code, what the handler was sent for it.
void AddHandlerCodes(Table& table, const std::map<QString, QString>& codes) {
  // handler_codes goes in as the second column, right after the key, in the header and in every
  // row, the total row included. A row whose key text is not in the map gets a null cell.
  table.columns.insert(1, QStringLiteral("handler_codes"));
  for (QVariantList& row : table.rows) {
    const auto told = codes.find(row.front().toString());
    row.insert(1, told == codes.end() ? QVariant() : QVariant(told->second));
  }
}

}  // namespace

int RunYield(const Context& context) {
  // yield takes options only; any positional argument after the command name is refused.
  if (!context.args.isEmpty()) {
    context.err << "qrv-records: yield takes no argument ('" << context.args.join(' ') << "')\n";
    return kExitBadArgument;
  }
  // --out and --hex belong to other commands and are refused here with their own message.
  if (!RefuseOptions(context, {"out", "hex"})) return kExitBadArgument;
  const QString byName = context.parser.isSet("by") ? context.parser.value("by") : QStringLiteral("site");
  const auto by = Keys().find(byName);
  if (by == Keys().end()) {
    context.err << "qrv-records: --by '" << byName << "' is none of site, board, item, code, lot, station, hour, day\n";
    return kExitBadArgument;
  }
  bool bad = false;
  Span span;
  span.lot = context.parser.value("lot");
  span.station = context.parser.value("station");
  // Both times are parsed before bad is checked, so a bad --since and a bad --until each print
  // their own error.
  span.sinceUtcMs = TimeOption(context, "since", &bad).value_or(-1);
  span.untilUtcMs = TimeOption(context, "until", &bad).value_or(-1);
  // A span whose since is not before its until, such as --since 5000 --until 5000, holds no time
  // and is refused rather than answered with an empty table.
  if (bad || !RefuseEmptySpan(context, span.sinceUtcMs, span.untilUtcMs)) return kExitBadArgument;

  QSqlDatabase* db = nullptr;
  // context.open points db at the opened database and returns an exit code; any code other than
  // kExitOk is passed out unchanged.
  if (const int opened = context.open(db); opened != kExitOk) return opened;
  const Query query(*db);
  // Each later query runs only if every one before it succeeded. After the first failure the rest
  // stay nullopt, and query.Error() is read once, in the check below.
  const auto rows = query.Yield(span, by->second);
  const auto total = rows ? query.Total(span) : std::nullopt;
  const auto unrecorded = total ? query.UnrecordedBySite(span) : std::nullopt;
  const auto shared = unrecorded ? query.SharedStationIds(span) : std::nullopt;
  const auto handlerCodes =
      by->second == By::Code && shared ? query.HandlerCodes(span) : std::optional<std::map<QString, QString>>();
  // handlerCodes counts as a failure only under By::Code, because it is left empty on purpose for
  // every other key.
  if (!rows || !total || !unrecorded || !shared || (by->second == By::Code && !handlerCodes)) {
    context.err << "qrv-records: the yield query failed: " << query.Error() << '\n';
    return kExitQueryFailed;
  }
  // The table is built in full first, so AddHandlerCodes can shift every row it holds.
  Table table = TableOf(byName, *rows, *total, context.format);
  if (handlerCodes) AddHandlerCodes(table, *handlerCodes);
  // An empty text means every counted run of the span has a record, so nothing is noted.
  if (const QString gap = charts::UnrecordedText(*unrecorded); !gap.isEmpty()) Note(context, table, gap);
  // One note for each station id that has runs under more than one machine name in the span.
  for (const SharedStationId& id : *shared) Note(context, table, SharedText(id));
  Write(context.out, table, context.format);
  return kExitOk;
}

}  // namespace records::cli
