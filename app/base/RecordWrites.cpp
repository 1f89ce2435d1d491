/*
 * Keeps each record kind's last write outcome in m_failures and announces changes of the whole
 * set. Note updates one slot under the lock and calls Say outside it only when the station passes
 * from no failure to some failure, or back. Failure names the first failing slot in enum order.
 */
#include "RecordWrites.h"

#include <algorithm>

namespace {

// The first words of the outage's two messages, which the operator and service staff search for.
constexpr char kOutageBegins[] = "Station records are not written";
constexpr char kOutageEnds[] = "Station records are written again";

}  // namespace

RecordWrites::RecordWrites(Say say) : m_say(std::move(say)) {}

std::string RecordWrites::FailureText(Record record, const std::string& file) {
  constexpr std::array<const char*, kRecords> kWhat = {"the lot counts", "the test log", "the mark of a run"};
  return std::string(kWhat[static_cast<std::size_t>(record)]) + " could not be written to " + file;
}

void RecordWrites::Note(Record record, bool written, const std::string& file) {
  std::string said;
  {
    const std::lock_guard lock(m_lock);
    const auto failing = [this] {
      return std::any_of(m_failures.begin(), m_failures.end(), [](const std::string& f) { return !f.empty(); });
    };
    const bool before = failing();
    std::string& slot = m_failures[static_cast<std::size_t>(record)];
    if (written) {
      slot.clear();
    } else if (slot.empty()) {
      slot = FailureText(record, file);
    }
    const bool after = failing();
    if (!before && after) said = std::string(kOutageBegins) + ": " + slot + "; starts are refused until they are";
    if (before && !after) said = kOutageEnds;
  }
  if (!said.empty() && m_say) m_say(said);
}

std::string RecordWrites::Failure() const {
  const std::lock_guard lock(m_lock);
  for (const std::string& failure : m_failures)
    if (!failure.empty()) return failure;
  return {};
}
