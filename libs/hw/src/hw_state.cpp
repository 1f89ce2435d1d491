/*
 * Keeps one immutable HwSettings snapshot per board, plus the last one read, and swaps them whole
 * as shared pointers under mutex_. A reader therefore keeps a consistent set for as long as it
 * holds one. Later reads reach a board through leases_.WhenSitesFree, so a board held by a site's
 * run takes them only after that run ends. A thread_local board index ties a site run's thread to
 * the board it acquired, which lets the argument-less Settings() answer for that board. The same
 * mutex guards the register keys, the setup log and the change listener.
 */
#include "hw_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>

#include "port/text.h"

namespace hw {

namespace {

// Register.ini names its register sets for the engineer's choice in a list; no sensor needs this many.
constexpr int kMaxRegisterKeys = 100;

// The board the calling thread's site run holds, or -1.
thread_local int siteBoard = -1;

}  // namespace

HwState::HwState(CQRV_LoadMemory* record) : record_(record) {
  // Published directly to every board: no run can yet hold a board of a state still being built.
  const auto settings = std::make_shared<const HwSettings>(ReadHwSettings(SensorIni()));
  SetDrawTypes(settings->inDrawType, settings->outDrawType);
  lastRead_ = settings;
  for (int board = 0; board < kBoardCount; ++board) Publish(board, settings);
  LoadRegisterKeys();
  LoadCounters();
}

RecordIni HwState::SensorIni() const { return RecordIni(record_, record_ ? record_->GetSensorPath() : std::string()); }

RecordIni HwState::RegisterIni() const {
  return RecordIni(record_, record_ ? record_->GetRegisterPath() : std::string());
}

std::shared_ptr<const HwSettings> HwState::ReadHardwareSettings() {
  auto settings = std::make_shared<const HwSettings>(ReadHwSettings(SensorIni()));
  SetDrawTypes(settings->inDrawType, settings->outDrawType);
  {
    const std::lock_guard lock(mutex_);
    lastRead_ = settings;
    // Runs under the lock, so the listener must only post and never log or block.
    if (changeListener_) changeListener_();
  }
  // A run in progress keeps the values it started with; the engineer learns that his differ meanwhile.
  for (int board = 0; board < kBoardCount; ++board) {
    // inForce is read before WhenSitesFree. A false result means the publication waits for the
    // board's runs to end. Only then is a difference worth a line, e.g. "USB ID [2] : ..." when
    // board 2 is held and TIME_OUT changed.
    const auto inForce = Settings(board);
    if (!leases_.WhenSitesFree(board, [this, board, settings] { Publish(board, settings); }) &&
        *inForce != *settings) {
      Log(kSettingsWaitForSite, board);
    }
  }
  return settings;
}

void HwState::SetDrawTypes(int in, int out) {
  // The lists offer these four; the file may hold anything.
  inDrawType_.store(std::clamp(in, 0, 3));
  outDrawType_.store(std::clamp(out, 0, 3));
}

void HwState::Publish(int board, std::shared_ptr<const HwSettings> settings) {
  // Kept in atomics as well, so I2cMode and SlaveAddr answer without taking mutex_.
  slaveAddr_[board].store(settings->slaveAddr);
  i2cMode_[board].store(settings->i2cMode);
  const std::lock_guard lock(mutex_);
  settings_[board] = std::move(settings);
}

std::shared_ptr<const HwSettings> HwState::Settings(int board) const {
  const std::lock_guard lock(mutex_);
  // A thread with no site run (board -1) gets lastRead_, which may be newer than any board's
  // settings in force.
  return IsValidBoard(board) ? settings_[board] : lastRead_;
}

std::shared_ptr<const HwSettings> HwState::Settings() const { return Settings(siteBoard); }

bool HwState::AcquireForSite(int board, int waitMs) {
  if (!leases_.AcquireForSite(board, waitMs)) return false;
  // Set only once the lease is granted, so a failed acquire leaves the thread's binding as it was.
  siteBoard = board;
  return true;
}

void HwState::ReleaseForSite(int board) {
  // Cleared only when this thread is bound to that board, so releasing another board keeps its own
  // binding.
  if (siteBoard == board) siteBoard = -1;
  leases_.ReleaseForSite(board);
}

void HwState::LoadRegisterKeys() {
  const RecordIni ini = RegisterIni();
  RegisterKeys keys;
  // Raised to at least 1, so the list is never empty; a missing numbered key falls back to
  // "[REGISTER]".
  const int count = std::max(ini.Count("REGISTER_KEY", "COUNT", 1, kMaxRegisterKeys), 1);
  for (int i = 0; i < count; ++i) keys.keys.push_back(ini.String("REGISTER_KEY", std::to_string(i).c_str(), "[REGISTER]"));
  keys.select = ini.Int("REGISTER_KEY", "SELECT", 0);
  const std::lock_guard lock(mutex_);
  keys_ = std::move(keys);
}

RegisterKeys HwState::Keys() const {
  const std::lock_guard lock(mutex_);
  return keys_;
}

void HwState::SelectKey(int index) {
  const std::lock_guard lock(mutex_);
  keys_.select = index;
}

bool HwState::SaveRegisterKeys(const RegisterKeys& keys) {
  const RecordIni ini = RegisterIni();
  bool ok = ini.WriteInt("REGISTER_KEY", "COUNT", static_cast<int>(keys.keys.size()));
  ok &= ini.WriteInt("REGISTER_KEY", "SELECT", keys.select);
  for (std::size_t i = 0; i < keys.keys.size(); ++i) {
    ok &= ini.WriteString("REGISTER_KEY", std::to_string(i).c_str(), keys.keys[i].c_str());
  }
  // Reloaded from the file even when a write failed, so keys_ matches what Register.ini now holds.
  LoadRegisterKeys();
  return ok;
}

void HwState::LoadCounters() {
  const RecordIni ini = SensorIni();
  // Read through atoi: text that is not a number gives 0. Unlike DUMMY_COUNT, these two have no
  // upper bound.
  counters_.agingCount.store(std::atoi(ini.String("AGING", "AGING_COUNT", "1").c_str()));
  counters_.captureCount.store(std::atoi(ini.String("AGING", "CAPTURE_COUNT", "5").c_str()));
  counters_.dummyCount.store(ini.Count("AGING", "DUMMY_COUNT", 0, kMaxDummyFrames));
}

void HwState::Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string line = port::FormatV(format, args);
  va_end(args);
  const std::lock_guard lock(mutex_);
  if (log_.size() > 10000) EmptyLog();
  log_.push_back(std::move(line));
  // Under the lock: once SetChangeListener(nullptr) has returned, the old listener never runs again.
  if (changeListener_) changeListener_();
}

void HwState::ClearLog() {
  const std::lock_guard lock(mutex_);
  EmptyLog();
}

void HwState::EmptyLog() {
  log_.clear();
  // Lets LogSince notice an emptying even after the log has grown past a reader's old position.
  ++logEmptied_;
}

HwState::LogNews HwState::LogSince(LogCursor& cursor) const {
  const std::lock_guard lock(mutex_);
  LogNews news;
  if (cursor.emptied != logEmptied_) {
    news.emptied = true;
    cursor = {logEmptied_, 0};
  }
  // Otherwise cursor.read never exceeds log_.size(), because the log only grows between emptyings.
  news.lines.assign(log_.begin() + static_cast<std::ptrdiff_t>(cursor.read), log_.end());
  cursor.read = log_.size();
  return news;
}

void HwState::SetChangeListener(std::function<void()> listener) {
  const std::lock_guard lock(mutex_);
  changeListener_ = std::move(listener);
}

}  // namespace hw
