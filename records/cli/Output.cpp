/*
 * Renders a Table as an aligned text table, CSV or JSON; Write picks the writer by Format, and
 * FormatOf maps the --format text onto it. The table writer measures column widths from headers
 * and cell texts, then pads each line. CSV quotes fields only when needed. JSON emits an array
 * with one object per row, keyed by column name.
 */
#include "Output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace records::cli {
namespace {

// A null cell prints as empty text rather than as whatever a null variant would convert to.
QString CellText(const QVariant& cell) { return cell.isNull() ? QString() : cell.toString(); }

bool IsNumber(const QVariant& cell) {
  const int type = cell.metaType().id();
  // Only int, long long and double cells count as numbers; any other type is aligned as text.
  return type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double;
}

// A field is quoted only when it holds a comma, quote or line break, and embedded quotes are
// doubled: a"b becomes "a""b".
QString CsvField(const QString& text) {
  if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
      !text.contains(QLatin1Char('\r')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

void WriteTable(QTextStream& out, const Table& table) {
  std::vector<qsizetype> widths;
  for (const QString& column : table.columns) widths.push_back(column.size());
  for (const QVariantList& row : table.rows)
    for (qsizetype i = 0; i < row.size() && i < table.columns.size(); ++i)
      widths[static_cast<size_t>(i)] = std::max(widths[static_cast<size_t>(i)], CellText(row[i]).size());
  const auto line = [&](const auto& cellOf, bool numbersRight) {
    QStringList cells;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
      const auto [text, number] = cellOf(i);
      const int width = static_cast<int>(widths[static_cast<size_t>(i)]);
      cells << (number && numbersRight ? text.rightJustified(width) : text.leftJustified(width));
    }
    // trimmed drops the last column's padding, so lines carry no trailing spaces.
    out << cells.join(QLatin1String("  ")).trimmed() << '\n';
  };
  // The header row is always left-aligned, even over number columns.
  line([&](qsizetype i) { return std::pair{table.columns[i], false}; }, false);
  for (const QVariantList& row : table.rows)
    line([&](qsizetype i) { return i < row.size() ? std::pair{CellText(row[i]), IsNumber(row[i])} : std::pair{QString(), false}; },
         true);
  if (!table.notes.isEmpty()) out << '\n';
  for (const QString& note : table.notes) out << note << '\n';
}

void WriteCsv(QTextStream& out, const Table& table) {
  QStringList header;
  for (const QString& column : table.columns) header << CsvField(column);
  out << header.join(QLatin1Char(',')) << '\n';
  for (const QVariantList& row : table.rows) {
    QStringList cells;
    // Unlike the table and JSON writers, every cell of a row is written, even past the column
    // count.
    for (const QVariant& cell : row) cells << CsvField(CellText(cell));
    out << cells.join(QLatin1Char(',')) << '\n';
  }
}

void WriteJson(QTextStream& out, const Table& table) {
  QJsonArray rows;
  for (const QVariantList& row : table.rows) {
    QJsonObject object;
    for (qsizetype i = 0; i < row.size() && i < table.columns.size(); ++i)
      object.insert(table.columns[i], row[i].isNull() ? QJsonValue() : QJsonValue::fromVariant(row[i]));
    rows.append(object);
  }
  out << QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

}  // namespace

std::optional<Format> FormatOf(const QString& name) {
  if (name == QLatin1String("table")) return Format::Table;
  if (name == QLatin1String("csv")) return Format::Csv;
  if (name == QLatin1String("json")) return Format::Json;
  // Matching is exact and case-sensitive; any other name gives nullopt for the caller to refuse.
  return std::nullopt;
}

void Write(QTextStream& out, const Table& table, Format format) {
  switch (format) {
    case Format::Table: return WriteTable(out, table);
    case Format::Csv: return WriteCsv(out, table);
    case Format::Json: return WriteJson(out, table);
  }
}

}  // namespace records::cli
