// module [--hex] BARCODE: every run of one module on every station, oldest first, with the items it failed.
#include <algorithm>
#include <cctype>

#include "Commands.h"
#include "Exit.h"
#include "TimeArg.h"
#include "records/Query.h"

namespace records::cli {
namespace {

// A stop takes precedence over the pass flag, so a stopped run is never shown as PASS or FAIL.
QString ResultOf(const ModuleRun& run) {
  if (run.stopped) return QStringLiteral("STOP");
  return run.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL");
}

QString FailedItemsOf(const ModuleRun& run) {
  // With unread items an empty list would falsely mean no failures, so a note is printed in place
  // of the list.
  if (run.itemsUnread) return QStringLiteral("(not known: its items did not read in a damaged records file)");
  QStringList items;
  // Each item reads "item (code: message)", or "item (code)" when the message is empty; item VDD,
  // code 12, message "low" gives "VDD (12: low)".
  for (const FailedItem& item : run.failedItems)
    items << QStringLiteral("%1 (%2%3)").arg(item.item).arg(item.code).arg(
                 item.message.isEmpty() ? QString() : QStringLiteral(": ") + item.message);
  return items.join(QLatin1String("; "));
}

bool IsHexText(const QByteArray& text) {
  const auto hexDigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // Empty and odd-length text is refused, so fromHex never meets half a byte: "0A1" is refused,
  // while "0a1B" gives the bytes 0x0A 0x1B.
  return !text.isEmpty() && text.size() % 2 == 0 && std::all_of(text.begin(), text.end(), hexDigit);
}

// The barcode as the stored bytes: as given, or from its hex digits with --hex.
std::optional<QByteArray> BarcodeOf(const Context& context) {
  // front() relies on RunModule having checked for exactly one argument before this is called.
  const QByteArray& given = context.argBytes.front();
  if (!context.parser.isSet(QStringLiteral("hex"))) return given;
  if (IsHexText(given)) return QByteArray::fromHex(given);
  context.err << "qrv-records: with --hex the barcode is hex digits, two a byte (given '" << context.args.front()
              << "')\n";
  return std::nullopt;
}

// The barcode as the note shows it: as text when it is printable UTF-8, else in hex as --hex takes it.
QString BarcodeText(const QByteArray& barcode) {
  const QString text = QString::fromUtf8(barcode);
  const bool printable = std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); });
  // Bytes that are not valid UTF-8 decode to replacement characters and do not re-encode to
  // themselves, so they fall to hex: the single byte 0xFF shows as "--hex ff".
  if (printable && text.toUtf8() == barcode) return text;
  return QStringLiteral("--hex ") + QString::fromLatin1(barcode.toHex());
}

}  // namespace

int RunModule(const Context& context) {
  // The argument count and options are checked before the database is opened, so bad input exits 1
  // without touching any file or server.
  if (context.args.size() != 1) {
    context.err << "qrv-records: module takes one barcode (given " << context.args.size() << ")\n";
    return kExitBadArgument;
  }
  if (!RefuseOptions(context, {"lot", "since", "until", "station", "by", "out"})) return kExitBadArgument;
  const std::optional<QByteArray> barcode = BarcodeOf(context);
  if (!barcode) return kExitBadArgument;
  QSqlDatabase* db = nullptr;
  // db is set only when open returns kExitOk.
  if (const int opened = context.open(db); opened != kExitOk) return opened;
  const Query query(*db);
  const auto runs = query.Module(*barcode);
  if (!runs) {
    context.err << "qrv-records: the module query failed: " << query.Error() << '\n';
    return kExitQueryFailed;
  }
  Table table;
  table.columns = {"start_utc", "station", "site", "board", "lot", "source", "result", "code", "run_ms", "message",
                   "failed_items"};
  for (const ModuleRun& run : *runs)
    table.rows.push_back({TimeText(run.startUtcMs), run.machineName, run.siteLetter, run.board, run.lot, run.source,
                          ResultOf(run), run.handlerCode ? QVariant(*run.handlerCode) : QVariant(), run.runMs, run.message, FailedItemsOf(run)});
  if (context.format == Format::Table) {
    table.notes << QStringLiteral("%1 run(s) of %2, oldest first; STOP is a run a stop ended, not a failure of the "
                                  "module.").arg(runs->size()).arg(BarcodeText(*barcode));
  }
  Write(context.out, table, context.format);
  return kExitOk;
}

bool RefuseEmptySpan(const Context& context, qint64 sinceUtcMs, qint64 untilUtcMs) {
  // A negative bound counts as not given (ParseTime never yields one), so a refusal needs both
  // bounds given with since not before until: since 1000, until 1000 is refused.
  if (sinceUtcMs < 0 || untilUtcMs < 0 || sinceUtcMs < untilUtcMs) return true;
  context.err << "qrv-records: --since '" << context.parser.value(QStringLiteral("since")) << "' is not before --until '"
              << context.parser.value(QStringLiteral("until")) << "': the span holds no time\n";
  return false;
}

bool RefuseOptions(const Context& context, const QStringList& names) {
  // Only the first offending option is reported before refusing.
  for (const QString& name : names) {
    if (!context.parser.isSet(name)) continue;
    context.err << "qrv-records: --" << name << " is not an option of this command\n";
    return false;
  }
  return true;
}

}  // namespace records::cli
