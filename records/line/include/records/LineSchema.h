#pragma once
// The line database's schema, created and upgraded by the stations themselves under the same versioning as
// the station's own file: a schema_version table and one idempotent script a version.
#include <QSqlDatabase>
#include <QString>

namespace records {

inline constexpr int kLineSchemaVersion = 9;

class LineLink;

// The version on the server: 0 when it has no schema yet, -1 on an error (`error` says which).
int ReadLineSchemaVersion(QSqlDatabase& db, QString* error);

// Brings the server's schema to kLineSchemaVersion when the connection's user may, one station at a time.
// false with `error` set when the schema is newer than this build's, or missing and this user may not
// create it (its owner then creates it once), or the server fails.
bool PrepareLineSchema(LineLink& link, QString* error);

}  // namespace records
