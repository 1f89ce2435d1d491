#include "LineOpen.h"

namespace records::cli {

std::optional<QSqlDatabase> OpenLineDatabase(const QString&, const QString&, QString* error) {
  *error = QStringLiteral("this build of qrv-records cannot reach a line server");
  return std::nullopt;
}

}  // namespace records::cli
