#pragma once
// Where `--line CONNINFO` opens the line's server. The station-only build answers that it has no line
// support; the line forwarder's library provides the real opening.

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace records::cli {

// What the opening has to say besides its connection.
struct LineOpening {
  int exitCode = 0;  // the command's exit code (Exit.h) when the opening failed
  QString warning;   // said even when the connection opened: what of the text was not used
};

// Opens a connection named `connection` to the line's server; nullopt with `error` set when it cannot.
std::optional<QSqlDatabase> OpenLineDatabase(const QString& conninfo, const QString& connection, QString* error,
                                             LineOpening* opening = nullptr);

// The line's owner's step: creates or upgrades the line's schema to this build's version as the user `conninfo`
// names, and sends no station's runs, so it claims no file id or station id for that user. The command's exit
// code; `said` tells what the server holds then, `error` why it could not.
int UpgradeLineSchema(const QString& conninfo, QString* said, QString* error, LineOpening* opening);

// The line's schema version this build reads; nullopt where it has no line support.
std::optional<int> LineSchemaVersion();

}  // namespace records::cli
