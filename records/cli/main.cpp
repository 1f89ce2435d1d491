// qrv-records: asks the station's records (or the line's) for yields and a module's history.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Exit.h"
#include "LineOpen.h"
#include "ReportCommand.h"
#include "Source.h"
#include "records/Schema.h"

namespace {

using records::cli::Command;

// Each entry holds a name, its help synopsis and the function that runs it. Run matches the first
// positional argument against the names, and the order here is the order of the help epilog and of
// CommandNames.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"yield", "yield [--lot L] [--since T] [--until T] [--station S] [--by site|board|item|code|lot|station|hour|day]",
       records::cli::RunYield},
      {"module", "module [--hex] BARCODE   every run of one module, oldest first, with its failing items",
       records::cli::RunModule},
      {"report", "report --out FILE.html [--lot L] [--since T] [--until T] [--station S]   the yield as one HTML page",
       records::cli::RunReport},
      {"line-schema", "line-schema --line CONNINFO   as the line's owner: creates or upgrades its schema, sends no runs",
       records::cli::RunLineSchema},
  };
  return commands;
}

QString Epilog() {
  QString text = QStringLiteral("\nCommands:\n");
  // Each synopsis goes on its own line, indented by two spaces.
  for (const Command& command : Commands()) text += QStringLiteral("  %1\n").arg(QLatin1String(command.synopsis));
  // The exit-code lines are the text the tests look for in --help, so they should stay in step
  // with the codes the commands return.
  text += QStringLiteral(
      "\nWithout --db or --line the station's file beside this program is read (%1).\n"
      "Times are UTC: 2026-12-31, 2026-12-31T08:00 or milliseconds since 1970.\n"
      "A barcode is the bytes the handler sent, and BARCODE is taken as the bytes given, without decoding: one\n"
      "that is not UTF-8 passes as it is (module $'BC\\xff01' in bash), or as hex digits, two a byte, with --hex\n"
      "(module --hex 4243ff3031), which also carries a zero byte.\n"
      "Exit codes: 0 done, 1 bad argument, 2 records file missing or unreadable (or no records database),\n"
      "3 line server unreachable, 4 query failed, 5 records of a newer version than this program reads,\n"
      "6 the output file could not be written.\n")
              .arg(records::cli::Source::DefaultFile());
  return text;
}

// "yield, module, report or line-schema".
QString CommandNames() {
  QStringList names;
  for (const Command& command : Commands()) names << QLatin1String(command.name);
  const QString last = names.takeLast();
  // For example, yield, module, report and line-schema become "yield, module, report or
  // line-schema", and a single name stands alone.
  return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// The program's version, then the versions of the records it reads: a newer file or line is refused.
QString VersionText() {
  QString text = QStringLiteral("%1 %2\nrecords schema version %3")
                     .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion())
                     .arg(records::kSchemaVersion);
  // The line schema version is added only when LineSchemaVersion gives one.
  if (const std::optional<int> line = records::cli::LineSchemaVersion())
    text += QStringLiteral(", line schema version %1").arg(*line);
  return text + QLatin1Char('\n');
}

void AddOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral("Asks the station's records for yields and module histories."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOptions(records::cli::CommandOptions());
  parser.addPositionalArgument(QStringLiteral("command"), CommandNames() + QStringLiteral(" (see below)."));
}

int Run(int argc, const char* const* argv, QTextStream& out, QTextStream& err) {
  QCommandLineParser parser;
  AddOptions(parser);
  // parse(), unlike process(), does not exit the program on an error, so a bad option gets this
  // program's message and exit code 1.
  if (!parser.parse(QCoreApplication::arguments())) {
    err << "qrv-records: " << parser.errorText() << "\nSee qrv-records --help.\n";
    return records::cli::kExitBadArgument;
  }
  // Help and version are checked before any command, so "yield --version" prints the version and
  // exits 0.
  if (parser.isSet("help")) {
    out << parser.helpText() << Epilog();
    return records::cli::kExitOk;
  }
  if (parser.isSet("version")) {
    out << VersionText();
    return records::cli::kExitOk;
  }
  const auto format = records::cli::FormatOf(parser.value("format"));
  QStringList args = parser.positionalArguments();
  // The messages are chosen in a fixed order: a bad --format first, then a missing command, then
  // --db and --line given together.
  if (!format || args.isEmpty() || (parser.isSet("db") && parser.isSet("line"))) {
    err << "qrv-records: "
        << (!format ? "--format is table, csv or json"
                    : args.isEmpty() ? "no command given" : "--db and --line name two databases: give one")
        << "\nSee qrv-records --help.\n";
    return records::cli::kExitBadArgument;
  }
  const QString name = args.takeFirst();
  QList<QByteArray> argBytes = records::cli::PositionalBytes(argc, argv);
  // The parser's text of a barcode may have lost bytes: a reading of the bytes that differs from it is refused
  // rather than a barcode looked up that was not given.
  if (argBytes.size() != args.size() + 1) {
    err << "qrv-records: the arguments could not be read as given; write the barcode with --hex\n";
    return records::cli::kExitBadArgument;
  }
  // Dropping the command name's bytes lines argBytes up, index for index, with args after its
  // takeFirst.
  argBytes.removeFirst();
  for (const Command& command : Commands()) {
    if (name != QLatin1String(command.name)) continue;
    records::cli::Source source;
    // --line wins over the file: when it is set, an empty file name is passed, and the default
    // file is used only when neither option is given. A warning is printed even when opening
    // succeeds. db is set even on failure. source lives in this loop's scope, so the pointer stays
    // valid through command.run and the Damage call after it.
    const auto open = [&](QSqlDatabase*& db) {
      const QString file = parser.isSet("db") ? parser.value("db") : records::cli::Source::DefaultFile();
      const int opened = source.Open(parser.isSet("line") ? QString() : file, parser.value("line"));
      if (!source.Warning().isEmpty()) err << "qrv-records: " << source.Warning() << '\n';
      if (opened != records::cli::kExitOk) err << "qrv-records: " << source.Error() << '\n';
      db = &source.Database();
      return opened;
    };
    const int code = command.run(records::cli::Context{parser, args, argBytes, *format, out, err, open});
    // A query that fails on a file may have met damage: the check of the whole file says so.
    const QString damage = code == records::cli::kExitQueryFailed ? source.Damage() : QString();
    if (!damage.isEmpty()) err << "qrv-records: " << damage << '\n';
    return code;
  }
  // Reached only when no command's name matched.
  err << "qrv-records: unknown command '" << name << "'\nSee qrv-records --help.\n";
  return records::cli::kExitBadArgument;
}

}  // namespace

int main(int argc, char** argv) {
  // app must live until main returns, because Run reads the arguments from
  // QCoreApplication::arguments().
  const records::cli::Application app = records::cli::MakeApplication(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("qrv-records"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QRV_STATION_VERSION));
  QTextStream out(stdout);
  QTextStream err(stderr);
  const int code = Run(argc, argv, out, err);
  // Flushing both streams sends all buffered output before the exit code is returned.
  out.flush();
  err.flush();
  return code;
}
