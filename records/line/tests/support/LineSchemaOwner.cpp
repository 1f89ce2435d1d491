/*
 * Turns the server's owner connection string into the line's connection info, then has the
 * stations' own schema code bring the schema; either step's failure fills `error`.
 */
#include "qrv_test/line_schema_owner.h"

#include "records/LineConnInfo.h"
#include "records/LineSchema.h"

namespace qrv::test {

bool OwnerPreparesLineSchema(const PostgresServer& server, QString* error) {
  const auto info = records::ParseLineConnInfo(QString::fromStdString(server.ConnInfo()), error);
  records::LineSchemaFound found;
  return info && records::BringLineSchema(*info, &found, error);
}

}  // namespace qrv::test
