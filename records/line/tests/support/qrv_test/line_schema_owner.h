#pragma once
// The line's schema as its owner brings it to this build's version, through the stations' own code.
#include <QString>

#include "qrv_test/postgres_server.h"

namespace qrv::test {

// false with `error` set when the server refuses or the schema cannot be made.
bool OwnerPreparesLineSchema(const PostgresServer& server, QString* error);

}  // namespace qrv::test
