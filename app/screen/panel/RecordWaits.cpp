/*
 * Parses and writes the stored text of a site's record waits, and keeps two lists of them in
 * memory: the counts' own (m_waits) and those of lots the site left (m_left). Parse reads a comma
 * list of start times, ParseLeft splits '|' groups of "lot:starts" and runs Parse on each group,
 * and Load turns both results back into waits; Text and LeftText write the same forms. Add refuses
 * once both lists together hold kRecordWaitLimit. Unhanded and Handed work as a pair: uncommitted
 * waits are grouped by lot for a writer, then each wait takes the flag and lot it was handed with,
 * matched by start.
 */
#include "RecordWaits.h"

#include <QByteArray>

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace {

// Cuts spaces and tabs at both ends; all-blank text gives an empty view. Example: " 12 \t" gives
// first 1, last non-blank 2, so substr(1, 2) is "12".
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Digits alone, of a time after the epoch and by `latestMs`.
std::optional<std::int64_t> StartOf(std::string_view entry, std::int64_t latestMs) {
  std::int64_t start = 0;
  const char* end = entry.data() + entry.size();
  // An empty entry fails to parse, and at != end rejects trailing text such as "12x"; "-5" parses
  // but falls to start <= 0.
  const auto [at, error] = std::from_chars(entry.data(), end, start);
  if (error != std::errc() || at != end || start <= 0 || start > latestMs) return std::nullopt;
  return start;
}

}  // namespace

RecordWaits::Parsed RecordWaits::Parse(std::string_view text, std::int64_t latestMs) {
  Parsed parsed;
  // Blank text is no entries at all rather than one garbled empty entry.
  if (Trimmed(text).empty()) return parsed;
  // from <= size runs once more than there are commas, so a trailing comma yields an empty last
  // entry that counts as garbled. Example: "5,,7" with latestMs 10 gives starts {5, 7} and garbled
  // 1.
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::optional<std::int64_t> start = StartOf(Trimmed(text.substr(from, comma - from)), latestMs);
    from = comma + 1;
    if (!start) {
      ++parsed.garbled;
    } else if (std::find(parsed.starts.begin(), parsed.starts.end(), *start) != parsed.starts.end()) {
      // A duplicate is dropped without being counted, and it is checked before the limit, so a
      // repeat is never counted as beyond.
      continue;
    } else if (parsed.starts.size() >= kRecordWaitLimit) {
      ++parsed.beyond;
    } else {
      parsed.starts.push_back(*start);
    }
  }
  return parsed;
}

// Lots are the station's own text: written percent-encoded, so no lot's ':' or '|' is taken for the value's own.
RecordWaits::ParsedLeft RecordWaits::ParseLeft(std::string_view text, std::int64_t latestMs) {
  ParsedLeft parsed;
  if (Trimmed(text).empty()) return parsed;
  // The starts accepted so far across all groups, so the limit applies to the whole value.
  std::size_t kept = 0;
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t bar = std::min(text.find('|', from), text.size());
    const std::string_view group = text.substr(from, bar - from);
    from = bar + 1;
    const std::size_t colon = group.find(':');
    const std::string_view starts = colon == std::string_view::npos ? group : group.substr(colon + 1);
    Parsed one = Parse(starts, latestMs);
    if (colon == std::string_view::npos) {
      // A group without a colon has no lot, so even its readable starts count as garbled.
      parsed.garbled += one.garbled + one.starts.size();
      continue;
    }
    parsed.garbled += one.garbled;
    parsed.beyond += one.beyond;
    // The limit holds for the lots together.
    const std::size_t room = kRecordWaitLimit - std::min(kept, kRecordWaitLimit);
    if (one.starts.size() > room) {
      parsed.beyond += one.starts.size() - room;
      one.starts.resize(room);
    }
    kept += one.starts.size();
    // A colon at position 0 gives an empty lot, the counts' own.
    const QByteArray lot = QByteArray::fromPercentEncoding(QByteArray(group.data(), static_cast<qsizetype>(colon)));
    // A group whose starts were all garbled or cut adds no lot.
    if (!one.starts.empty()) parsed.lots.push_back({lot.toStdString(), std::move(one.starts)});
  }
  return parsed;
}

RecordWaits::Added RecordWaits::Add(const records::RecordWait& wait) {
  // Committed waits are dropped first so that they free room before the size check.
  DropCommitted();
  if (m_waits.size() + m_left.size() < kRecordWaitLimit) {
    m_waits.push_back(wait);
    return Added::Yes;
  }
  // exchange returns the previous flag: the first refusal since the flag was reset gives
  // FirstFull, and later ones give Full.
  return std::exchange(m_fullSaid, true) ? Added::Full : Added::FirstFull;
}

void RecordWaits::Load(const std::vector<std::int64_t>& starts, const std::vector<LotWaits>& left) {
  m_waits.clear();
  m_left.clear();
  // Loaded waits are built from the start alone, every other member left at its default.
  for (const std::int64_t start : starts) m_waits.push_back(records::RecordWait{start, {}});
  for (const LotWaits& lot : left)
    for (const std::int64_t start : lot.starts)
      m_left.push_back(records::RecordWait{start, {}, QString::fromStdString(lot.lot)});
  m_fullSaid = false;
}

void RecordWaits::LeaveLot() {
  // The moved waits keep whatever lot they already hold.
  m_left.insert(m_left.end(), m_waits.begin(), m_waits.end());
  m_waits.clear();
}

void RecordWaits::DropCommitted() {
  const auto committed = [](const records::RecordWait& wait) { return wait.Committed(); };
  std::erase_if(m_waits, committed);
  std::erase_if(m_left, committed);
  // With both lists empty, the full warning can be given again.
  if (m_waits.empty() && m_left.empty()) m_fullSaid = false;
}

std::string RecordWaits::Text() const {
  std::string text;
  for (const records::RecordWait& wait : m_waits) {
    if (!text.empty()) text += ',';
    // An empty list writes an empty string, which Parse reads back as no entries.
    text += std::to_string(wait.startUtcMs);
  }
  return text;
}

std::string RecordWaits::LeftText() const {
  std::string text;
  const QString* lot = nullptr;
  for (const records::RecordWait& wait : m_left) {
    // Only adjacent waits that share a lot are written as one group. Example: lots A, A, B give
    // "A:1,2|B:3". A lot that reappears later opens a second group under the same name.
    if (lot == nullptr || wait.lot != *lot) {
      if (lot != nullptr) text += '|';
      lot = &wait.lot;
      // Percent-encoding keeps ':' and '|' out of the written lot, so ParseLeft's first colon is
      // always the separator.
      text += wait.lot.toUtf8().toPercentEncoding().toStdString() + ':';
    } else {
      text += ',';
    }
    text += std::to_string(wait.startUtcMs);
  }
  return text;
}

std::vector<RecordWaits::LotWaits> RecordWaits::Unhanded() const {
  std::vector<LotWaits> lots;
  // The counts' own waits come first, then the left ones; a lot seen in both lists is merged into
  // one group.
  for (const std::vector<records::RecordWait>* list : {&m_waits, &m_left})
    for (const records::RecordWait& wait : *list) {
      if (wait.committed) continue;
      const std::string lot = wait.lot.toStdString();
      const auto group = std::find_if(lots.begin(), lots.end(), [&](const LotWaits& one) { return one.lot == lot; });
      if (group != lots.end())
        group->starts.push_back(wait.startUtcMs);
      else
        lots.push_back(LotWaits{lot, {wait.startUtcMs}});
    }
  return lots;
}

void RecordWaits::Handed(const std::vector<records::RecordWait>& handed) {
  for (std::vector<records::RecordWait>* list : {&m_waits, &m_left})
    for (records::RecordWait& wait : *list) {
      if (wait.committed) continue;
      const auto given = std::find_if(handed.begin(), handed.end(),
                                      [&](const records::RecordWait& one) { return one.startUtcMs == wait.startUtcMs; });
      if (given == handed.end()) continue;
      wait.committed = given->committed;
      // A lot already on the wait is kept.
      if (wait.lot.isEmpty()) wait.lot = given->lot;
    }
}
