/*
 * Counts each failing item per code and per site or board, and keeps the counts in the
 * [ERROR_LIST] section of the config file. Every public method that touches m_rows takes m_lock,
 * and Store runs only from Update while that lock is held. m_unstored marks that the file holds a
 * different list from memory, after Clear, Reorder or a failed write. In that state the next
 * Update writes even when the run had no failure.
 */
#include "ErrorList.h"

#include <algorithm>
#include <cstdlib>

#include "Util.h"
#include "port/text.h"

ErrorList::ErrorList(std::string configPath) : m_configPath(std::move(configPath)) {}

// At most four commas split the value, so the fifth field keeps any further commas: "a,b,3,c,d,e"
// gives the key "d,e". Missing fields are empty, and a count that is not a number reads 0.
ErrorListRow ErrorList::ParseRow(const std::string& value) {
  std::vector<std::string> fields;
  std::string::size_type start = 0;
  while (fields.size() < 4) {
    const std::string::size_type comma = value.find(',', start);
    if (comma == std::string::npos) break;
    fields.push_back(value.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(value.substr(std::min(start, value.size())));
  fields.resize(5);
  return {fields[0], fields[1], std::atoi(fields[2].c_str()), fields[3], fields[4]};
}

void ErrorList::Load() {
  const std::lock_guard lock(m_lock);
  m_rows.clear();
  // The count and the rows come from one version of the file.
  const util::ini::Snapshot file = ReadIniSnapshot(m_configPath);
  // COUNT is bounded between 0 and kMaxRows.
  const int count = file.Count("ERROR_LIST", "COUNT", 0, kMaxRows);
  for (int row = 0; row < count; ++row)
    m_rows.push_back(ParseRow(file.Text("ERROR_LIST", std::to_string(row).c_str(), "", kIniTextBuffer)));
}

void ErrorList::Reset() {
  const std::lock_guard lock(m_lock);
  m_rows.clear();
  // A zero return from the write leaves m_unstored set, so the next Update writes the empty list
  // again.
  m_unstored = WriteIniInt("ERROR_LIST", "COUNT", 0, m_configPath) == 0;
}

void ErrorList::Clear() {
  const std::lock_guard lock(m_lock);
  m_rows.clear();
  m_unstored = true;
}

bool ErrorList::Update(const std::vector<ItemRow>& rows, const std::string& key) {
  const std::lock_guard lock(m_lock);
  const bool counted = Count(m_rows, rows, key);
  // A run without a failure writes the file only when it holds another list.
  if (counted || m_unstored) Store();
  return counted;
}

bool ErrorList::Count(std::vector<ErrorListRow>& list, const std::vector<ItemRow>& rows, const std::string& key) {
  bool counted = false;
  for (const ItemRow& row : rows) {
    // An empty code or "0" is a pass. A failure that matches an earlier one by item, code and key
    // adds one to that row and keeps the row's first message. Any other failure starts a new row
    // with count 1.
    if (row.code.empty() || row.code == "0") continue;
    const ErrorListRow failure{row.errorMsg, row.code, 1, row.item, key};
    const auto entry = std::find_if(list.begin(), list.end(),
                                    [&](const ErrorListRow& listed) { return SameFailure(listed, failure); });
    if (entry != list.end())
      ++entry->count;
    else
      list.push_back(failure);
    counted = true;
  }
  return counted;
}

std::vector<ErrorListRow> ErrorList::Rows() const {
  const std::lock_guard lock(m_lock);
  return m_rows;
}

bool ErrorList::SameFailure(const ErrorListRow& a, const ErrorListRow& b) {
  return a.itemName == b.itemName && a.code == b.code && a.key == b.key;
}

// m_rows A, B, C with `shown` C, A becomes C, A, B. A shown row matches at most once because each
// matched row is removed. The new order is not written here; m_unstored makes the next Update
// write it.
void ErrorList::Reorder(const std::vector<ErrorListRow>& shown) {
  const std::lock_guard lock(m_lock);
  std::vector<ErrorListRow> ordered;
  ordered.reserve(m_rows.size());
  for (const ErrorListRow& wanted : shown) {
    const auto found = std::find_if(m_rows.begin(), m_rows.end(),
                                    [&](const ErrorListRow& row) { return SameFailure(row, wanted); });
    if (found == m_rows.end()) continue;
    ordered.push_back(std::move(*found));
    m_rows.erase(found);
  }
  for (ErrorListRow& rest : m_rows) ordered.push_back(std::move(rest));
  m_rows = std::move(ordered);
  m_unstored = true;
}

// Rows are written under the keys "0" to n-1 with the fields in ParseRow's order. A zero return
// from the write keeps m_unstored set.
void ErrorList::Store() {
  // One write of the file for the whole list: a write per row rewrites the file once for every row.
  port::ini::KeyValues values{{"COUNT", std::to_string(m_rows.size())}};
  for (std::size_t n = 0; n < m_rows.size(); ++n) {
    const ErrorListRow& row = m_rows[n];
    values.emplace_back(std::to_string(n), port::Format("%s,%s,%d,%s,%s", row.msg.c_str(), row.code.c_str(),
                                                        row.count, row.itemName.c_str(), row.key.c_str()));
  }
  m_unstored = WriteIniStrings("ERROR_LIST", values, m_configPath) == 0;
}
