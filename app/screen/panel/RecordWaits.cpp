#include "RecordWaits.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Digits alone, of a time after the epoch and by `latestMs`.
std::optional<std::int64_t> StartOf(std::string_view entry, std::int64_t latestMs) {
  std::int64_t start = 0;
  const char* end = entry.data() + entry.size();
  const auto [at, error] = std::from_chars(entry.data(), end, start);
  if (error != std::errc() || at != end || start <= 0 || start > latestMs) return std::nullopt;
  return start;
}

}  // namespace

RecordWaits::Parsed RecordWaits::Parse(std::string_view text, std::int64_t latestMs) {
  Parsed parsed;
  if (Trimmed(text).empty()) return parsed;
  for (std::size_t from = 0; from <= text.size();) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::optional<std::int64_t> start = StartOf(Trimmed(text.substr(from, comma - from)), latestMs);
    from = comma + 1;
    if (!start) {
      ++parsed.garbled;
    } else if (std::find(parsed.starts.begin(), parsed.starts.end(), *start) != parsed.starts.end()) {
      continue;
    } else if (parsed.starts.size() >= kRecordWaitLimit) {
      ++parsed.beyond;
    } else {
      parsed.starts.push_back(*start);
    }
  }
  return parsed;
}

RecordWaits::Added RecordWaits::Add(const records::RecordWait& wait) {
  DropCommitted();
  if (m_waits.size() < kRecordWaitLimit) {
    m_waits.push_back(wait);
    return Added::Yes;
  }
  return std::exchange(m_fullSaid, true) ? Added::Full : Added::FirstFull;
}

void RecordWaits::Load(const std::vector<std::int64_t>& starts) {
  m_waits.clear();
  for (const std::int64_t start : starts) m_waits.push_back(records::RecordWait{start, {}});
  m_fullSaid = false;
}

void RecordWaits::Clear() { Load({}); }

void RecordWaits::DropCommitted() {
  std::erase_if(m_waits, [](const records::RecordWait& wait) { return wait.Committed(); });
  if (m_waits.empty()) m_fullSaid = false;
}

std::string RecordWaits::Text() const {
  std::string text;
  for (const records::RecordWait& wait : m_waits) {
    if (!text.empty()) text += ',';
    text += std::to_string(wait.startUtcMs);
  }
  return text;
}

std::vector<std::int64_t> RecordWaits::Unhanded() const {
  std::vector<std::int64_t> starts;
  for (const records::RecordWait& wait : m_waits)
    if (!wait.committed) starts.push_back(wait.startUtcMs);
  return starts;
}

void RecordWaits::Handed(const std::vector<records::RecordWait>& handed) {
  for (records::RecordWait& wait : m_waits) {
    if (wait.committed) continue;
    const auto given = std::find_if(handed.begin(), handed.end(),
                                    [&](const records::RecordWait& one) { return one.startUtcMs == wait.startUtcMs; });
    if (given != handed.end()) wait.committed = given->committed;
  }
}
