#pragma once
namespace records {
// The statements of each schema version, separated by ';' at line ends.
extern const char* const kSchemaV1Sql;
extern const char* const kSchemaV2Sql;
}  // namespace records
