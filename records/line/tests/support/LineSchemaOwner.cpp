#include "qrv_test/line_schema_owner.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "LineLink.h"
#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace qrv::test {

bool OwnerPreparesLineSchema(const PostgresServer& server, QString* error) {
  const auto info = records::ParseLineConnInfo(QString::fromStdString(server.ConnInfo()), error);
  const int neverStops = eventfd(0, EFD_CLOEXEC);
  if (neverStops < 0) {
    *error = QStringLiteral("no event descriptor for the link");
    return false;
  }
  bool ok = false;
  {
    records::LineLink link(neverStops);
    ok = info && link.Connect(*info, error) && records::PrepareLineSchema(link, error);
  }
  close(neverStops);
  return ok;
}

}  // namespace qrv::test
