#pragma once
// The line database's schema, created and upgraded by the stations themselves under the same versioning as
// the station's own file: a schema_version table and one idempotent script a version.
#include <QSqlDatabase>
#include <QString>

#include "records/LineConnInfo.h"

namespace records {

inline constexpr int kLineSchemaVersion = 13;

class LineLink;

// The version on the server: 0 when it has no schema yet, -1 on an error (`error` says which).
int ReadLineSchemaVersion(QSqlDatabase& db, QString* error);

// Who brings the schema, which its words speak of: a station before it sends, or the owner's command.
enum class SchemaAsker { Station, Owner };

// Brings the server's schema to kLineSchemaVersion when the connection's user may, one station at a time.
// false with `error` set when the schema is newer than this build's, or missing and this user may not
// create it (its owner then creates it once), or the server fails.
bool PrepareLineSchema(LineLink& link, QString* error, SchemaAsker asker = SchemaAsker::Station);

// What the owner's step met on the server.
struct LineSchemaFound {
  bool reached = false;  // the connection was made
  int version = -1;      // the schema version the server had; -1 when it could not be read
};

// The owner's step alone: connects as `line`'s user and brings the schema to kLineSchemaVersion, without a
// station's runs, so that no file id or station id is claimed for the owner's role. false with `error` set as
// PrepareLineSchema says, or when the server is not reached.
bool BringLineSchema(const LineConnInfo& line, LineSchemaFound* found, QString* error);

}  // namespace records
