#pragma once
// What a command prints: rows under named columns, as an aligned table, CSV or JSON.
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QVariantList>

#include <optional>
#include <vector>

namespace records::cli {

enum class Format { Table, Csv, Json };

std::optional<Format> FormatOf(const QString& name);

struct Table {
  QStringList columns;
  std::vector<QVariantList> rows;  // numbers stay numbers in JSON; a null cell is empty (null in JSON)
  QStringList notes;               // under the table only: CSV and JSON carry data alone
};

void Write(QTextStream& out, const Table& table, Format format);

}  // namespace records::cli
