#pragma once
// While a damaged file's runs are carried there is no records file to read, which a reader would otherwise
// take for a station that has recorded nothing yet.
#include <QString>

namespace records {

// What a reader says in place of the records file at `recordsPath` when a carry is under way beside it, with
// how far it got as the carry file keeps it; empty when there is no carry there. The carry file is only read.
QString CarryUnderWay(const QString& recordsPath);

}  // namespace records
