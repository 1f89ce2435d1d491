/*
 * Holds the four debug sequence lists, moves them to and from ini sections, and runs a list by
 * turning each row's function name into a call on the protocol function table. In the ini, rows
 * are stored under numbered keys as "function@value", with SEQ_COUNT giving the count. Load splits
 * each row at the first '@'. Load reads into a local array and swaps it in under the mutex. Rows
 * hands out a copy, so a run or a ReturnCode lookup walks the list without holding the lock.
 * RunDebugSequence clears the status row, then runs rows in order until the stop flag is set.
 */
#include "debug_sequence.h"

#include <algorithm>
#include <cctype>

#include "port/clock.h"
#include "port/ini.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "text_rules.h"
#include "util/CountRule.h"

namespace protocol {
namespace {

// Load and Save both name their sections through here, so the two always agree.
std::string SectionOf(int list) { return port::Format("SIMUL_SEQUENEC_%c", SiteLetter(list)); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// The n-th ','-item of the value's text before any '@'.
std::string Item(std::string_view value, std::size_t n) {
  // Text after '@' is dropped: in "3000,X=10@z", item 1 is "X=10".
  const auto items = SplitList(value.substr(0, value.find('@')));
  return n < items.size() ? items[n] : std::string();
}

// The number after '=' in the n-th item ("UP_DOWN=0" gives 0).
double NumberAfterEquals(std::string_view value, std::size_t n) {
  const std::string item = Item(value, n);
  const std::size_t eq = item.find('=');
  // An item with no '=' is parsed whole. With "3000,UP_DOWN=0,LOCATION=0.1", n=2 gives 0.1.
  return ParseDouble(eq == std::string::npos ? item : item.substr(eq + 1));
}

double Keyed(std::string_view value, std::string_view key) { return ParseDouble(KeyedItem(value, key)); }
int KeyedInt(std::string_view value, std::string_view key) { return ParseInt(KeyedItem(value, key)); }

void RunRow(const SequenceRow& row, const SequenceTarget& t, int index) {
  const std::string_view v = row.value;
  // Item 0 is the timeout for every function: 3000 in "3000,X=10". Sleep waits that many
  // milliseconds.
  const int timeout = ParseInt(Item(v, 0));
  const ProtocolFunctionTable& table = *t.table;
  const auto f = std::string_view(row.function);
  if (f == "Sleep") return port::clock::SleepMs(timeout);
  // The state it names is the simulated handler's, which the status inquiry answers in Simulation Mode; the
  // line's own state is its starts'.
  if (f == "Status") return t.statusRow->store(index);
  // The table's results are dropped. A function that matches no branch, such as ReturnCode, makes
  // no call.
  if (f == "MoveCylinder") (void)table.MoveCylinder(t.server, timeout, timeout);
  if (f == "MoveChart") {
    (void)table.MoveFocusChart(t.server, static_cast<float>(Keyed(v, "X")), static_cast<float>(Keyed(v, "Y")),
                               static_cast<float>(Keyed(v, "Z")), timeout);
  }
  if (f == "MoveFocusZ") {
    (void)table.MoveFocusZ(t.server, static_cast<int>(NumberAfterEquals(v, 1)), NumberAfterEquals(v, 2), timeout);
  }
  // Keyed lookups find items by name, so their order in the value does not matter.
  if (f == "MoveXY") (void)table.MoveXY(t.server, KeyedInt(v, "X"), KeyedInt(v, "Y"), timeout);
  if (f == "MoveRotation") {
    (void)table.MoveRotation(t.server, NumberAfterEquals(v, 1), timeout, static_cast<int>(NumberAfterEquals(v, 2)));
  }
  if (f == "ConeLoad") (void)table.GetLoadResult(t.server, timeout);
  if (f == "Tilt") {
    (void)table.MoveTilt(t.server, static_cast<float>(Keyed(v, "X")), static_cast<float>(Keyed(v, "Y")), timeout);
  }
  if (f == "Tilt2") (void)table.MoveTilt2(t.server, KeyedInt(v, "Axis"), static_cast<float>(Keyed(v, "Angle")), timeout);
  if (f == "Tilt3") {
    (void)table.MoveTilt3(t.server, KeyedInt(v, "Axis"), static_cast<float>(Keyed(v, "X")),
                          static_cast<float>(Keyed(v, "Y")), timeout);
  }
  if (f == "Dispenser") (void)table.DisPensing(t.server, timeout);
  if (f == "IO") (void)table.SetIO_Onoff(t.server, timeout, KeyedInt(v, "IO"), KeyedInt(v, "OnOff"));
  if (f == "MoterLocation") (void)table.GetMoterLocation(t.server, KeyedInt(v, "Axis"), timeout);
}

}  // namespace

const std::vector<std::string>& SequenceFunctions() {
  static const std::vector<std::string> functions = {
      "Sleep", "Status", "MoveCylinder", "MoveChart", "MoveFocusZ", "MoveXY",        "MoveRotation", "ConeLoad",
      "Tilt",  "Tilt2",  "Tilt3",        "Dispenser", "FocusAngle", "IO",            "MoterLocation", "ReturnCode"};
  return functions;
}

std::string DefaultSequenceValue(std::string_view function) {
  static const std::vector<std::pair<std::string_view, std::string_view>> defaults = {
      {"Sleep", "3000"},
      {"Status", "1000,2"},
      {"MoveCylinder", "0"},
      {"MoveChart", "3000,X=10,Y=20,Z=10"},
      {"MoveFocusZ", "3000,UP_DOWN=0,LOCATION=0.1"},
      {"MoveXY", "3000,X=10,Y=10"},
      {"MoveRotation", "3000,Rotation=5,Speed=10"},
      {"ConeLoad", "3000"},
      {"Tilt", "3000,X=0.1,Y=0.1"},
      {"Tilt2", "3000,Axis=0,Angle=0.1"},
      {"Tilt3", "3000,Axis=0,X=0.1,Y=0.1"},
      {"Dispenser", "3000"},
      {"IO", "3000,IO=1,OnOff=1"},
      {"MoterLocation", "3000,Axis=0"},
      {"ReturnCode", "3"},
  };
  for (const auto& [name, value] : defaults) {
    if (name == function) return std::string(value);
  }
  // A function with no default starts with its own name as its value.
  return std::string(function);
}

std::string KeyedItem(std::string_view value, std::string_view key) {
  for (const auto& item : SplitList(value.substr(0, value.find('@')))) {
    const std::size_t eq = item.find('=');
    // The first item whose key matches exactly, case-sensitive, wins. Items without '=' are
    // skipped.
    if (eq != std::string::npos && std::string_view(item).substr(0, eq) == key) return item.substr(eq + 1);
  }
  return {};
}

void DebugSequences::Load(const std::string& ini) {
  std::array<Sequence, kSequenceLists> lists;
  for (int list = 0; list < kSequenceLists; ++list) {
    const std::string section = SectionOf(list);
    // A negative stored count gives no rows.
    const int count = std::max(util::ini::ReadCount(ini, section.c_str(), "SEQ_COUNT", 0, kMaxSequenceRows), 0);
    for (int row = 0; row < count; ++row) {
      // A missing key reads as "NULL", which has no '@'. It becomes a row with function "NULL" and
      // an empty value.
      const std::string text = port::ini::ReadString(ini, section, std::to_string(row), "NULL");
      const std::size_t at = text.find('@');
      lists[list].push_back({text.substr(0, at), at == std::string::npos ? std::string() : text.substr(at + 1)});
    }
  }
  // The ini is read outside the lock. Only the swap holds it.
  const std::lock_guard lock(mutex_);
  lists_ = std::move(lists);
}

void DebugSequences::Save(const std::string& ini) const {
  const std::lock_guard lock(mutex_);
  for (int list = 0; list < kSequenceLists; ++list) {
    const std::string section = SectionOf(list);
    // Load reads only SEQ_COUNT rows, so numbered keys past the count are ignored.
    port::ini::WriteString(ini, section.c_str(), "SEQ_COUNT", std::to_string(lists_[list].size()).c_str());
    for (std::size_t row = 0; row < lists_[list].size(); ++row) {
      const auto& r = lists_[list][row];
      // The '@' is written even for an empty value, and Load splits on it again.
      port::ini::WriteString(ini, section.c_str(), std::to_string(row).c_str(), (r.function + "@" + r.value).c_str());
    }
  }
}

Sequence DebugSequences::Rows(int list) const {
  const std::lock_guard lock(mutex_);
  // A list out of range gives an empty sequence.
  return list >= 0 && list < kSequenceLists ? lists_[list] : Sequence{};
}

void DebugSequences::SetRows(int list, Sequence rows) {
  if (list < 0 || list >= kSequenceLists) return;
  const std::lock_guard lock(mutex_);
  lists_[list] = std::move(rows);
}

std::optional<int> DebugSequences::ReturnCode(int list) const {
  for (const auto& row : Rows(list)) {
    // The match is a case-insensitive prefix, so "RETURNCODE" counts. A value of "3" gives 3.
    if (StartsWithNoCase(row.function, "ReturnCode")) return ParseInt(row.value);
  }
  return std::nullopt;
}

void RunDebugSequence(const Sequence& rows, const SequenceTarget& target) {
  // Clearing first keeps an earlier run's Status index from showing during this one.
  target.statusRow->store(0);
  // The stop flag is checked before each row, so a row already running, such as a long Sleep,
  // finishes first.
  for (std::size_t i = 0; i < rows.size() && target.record->GetStopButtonFlag() == 0; ++i) {
    RunRow(rows[i], target, static_cast<int>(i));
  }
}

}  // namespace protocol
