#pragma once
namespace records {
// The statements of schema version 1, separated by ';' at line ends.
extern const char* const kSchemaV1Sql;
}  // namespace records
