/*
 * Station-only versions of the line functions: opening and upgrading both fail with
 * kExitUnreachable and a fixed message, and no line schema version is reported.
 */
#include "Exit.h"
#include "LineOpen.h"

namespace records::cli {

std::optional<QSqlDatabase> OpenLineDatabase(const QString&, const QString&, QString* error, LineOpening* opening) {
  *error = QStringLiteral("this build of qrv-records cannot reach a line server");
  // The opening details are optional, so the exit code is set only when the caller passes them.
  if (opening != nullptr) opening->exitCode = kExitUnreachable;
  return std::nullopt;
}

int UpgradeLineSchema(const QString&, QString*, QString* error, LineOpening*) {
  *error = QStringLiteral("this build of qrv-records cannot reach a line server");
  return kExitUnreachable;
}

std::optional<int> LineSchemaVersion() { return std::nullopt; }

}  // namespace records::cli
