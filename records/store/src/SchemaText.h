#pragma once
namespace records {
// The statements of schema version 1, separated by ';' at line ends.
extern const char* const kSchemaV1Sql;
// The step that gives each file id the run it starts at and the place it was taken in.
extern const char* const kSchemaFileHomesSql;
// The step that keeps the counted runs whose record could not be kept.
extern const char* const kSchemaUnrecordedSql;
// The step that keeps the counted runs a damaged file cost.
extern const char* const kSchemaLostRunsSql;
// The step that marks a carried run whose items did not read.
extern const char* const kSchemaItemsUnreadSql;
// The step that keeps how far the runs without record have gone to the line.
extern const char* const kSchemaLineUnrecordedSql;
}  // namespace records
