/*
 * Recovers the positional arguments as raw bytes by walking argv the way the option parser reads
 * it. The same option list from CommandOptions feeds both the parser and ValueOptionNames, so
 * adding a value option there keeps this walk in step with the parser and never mistakes its value
 * for a positional argument.
 */
#include "CommandLine.h"

#include <cstring>

namespace records::cli {
namespace {

// The names of the options that take a value, so that the arguments' bytes are read as the parser reads them.
QStringList ValueOptionNames() {
  QStringList names;
  for (const QCommandLineOption& option : CommandOptions())
    if (!option.valueName().isEmpty()) names << option.names();
  return names;
}

// One or two leading dashes are stripped; an argument holding '=' already carries its value, so
// the next argument is not skipped: "--db x.sqlite" consumes x.sqlite, "--db=x.sqlite" consumes
// nothing.
bool TakesValue(const char* argument, const QStringList& valueOptions) {
  const char* name = argument + (std::strncmp(argument, "--", 2) == 0 ? 2 : 1);
  return std::strchr(name, '=') == nullptr && valueOptions.contains(QString::fromLocal8Bit(name));
}

}  // namespace

QList<QCommandLineOption> CommandOptions() {
  return {
      {"db", "The station's records file.", "FILE"},
      {"line", "The line's PostgreSQL server (a libpq connection string).", "CONNINFO"},
      {"format", "table (default), csv or json.", "FORMAT", "table"},
      {"lot", "Only runs of this lot.", "LOT"},
      {"since", "Only runs started at or after this time.", "TIME"},
      {"until", "Only runs started before this time.", "TIME"},
      {"station", "Only runs of this station (machine name or station id).", "STATION"},
      {"by", "Group the yield by site, board, item, code, lot, station, hour or day (default site).", "KEY"},
      {"out", "The report's HTML file.", "FILE"},
      {"hex", "module: BARCODE is written as hex digits, two a byte."},
  };
}

QList<QByteArray> PositionalBytes(int argc, const char* const* argv) {
  const QStringList valueOptions = ValueOptionNames();
  QList<QByteArray> positional;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    // Only the first "--" ends the options; any later "--" falls through as a positional argument.
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (!options || argument[0] != '-' || argument[1] == '\0') {
      positional << QByteArray(argument);
    } else if (TakesValue(argument, valueOptions)) {
      // Flags such as --hex, and unknown options, consume no following argument.
      ++i;
    }
  }
  return positional;
}

}  // namespace records::cli
