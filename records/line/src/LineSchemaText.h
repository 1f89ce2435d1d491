#pragma once
#include "records/LineSchema.h"

namespace records {
// The scripts of src/line_schema_v<n>.sql: the one at index n - 1 brings the schema to version n.
extern const char* const kLineSchemaSql[kLineSchemaVersion];
}  // namespace records
