#pragma once

namespace records {
// The text of src/line_schema_v1.sql.
extern const char* const kLineSchemaV1Sql;
}  // namespace records
