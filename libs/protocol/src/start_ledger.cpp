/*
 * Keeps every accepted start in a deque in number order, under one mutex. A condition variable is
 * notified after each change so that AwaitPair can check again. A start moves from Accept, through
 * each half's Report or Drop (ReportLocked decides Pending, Send or nothing) and Told, to the end
 * of its runs. Connect and Disconnect move current_, and that alone decides which starts are live.
 * ForgetSettled trims old settled starts after each event that can settle one.
 */
#include "start_ledger.h"

#include <algorithm>
#include <utility>

namespace protocol {

int StartLedger::Held::HalfOf(int site) const {
  // The result is 0 or 1 for the half whose site matches, else -1. A single start searches only
  // sites[0], so its -1 in sites[1] never matches.
  for (int half = 0; half < Halves(); ++half)
    if (sites[half] == site) return half;
  return -1;
}

// Nothing more can come of it: every run has ended, and no result is on its way out.
bool StartLedger::Held::Finished() const {
  // Going lasts until Told, so a start whose result is still being written is never forgotten or
  // counted as done.
  if (answer == Answer::Going) return false;
  for (int half = 0; half < Halves(); ++half)
    if (!ended[half]) return false;
  return true;
}

StartLedger::Held* StartLedger::Find(StartNumber start) {
  for (Held& held : held_)
    if (held.number == start) return &held;
  return nullptr;
}

const StartLedger::Held* StartLedger::Find(StartNumber start) const {
  for (const Held& held : held_)
    if (held.number == start) return &held;
  return nullptr;
}

template <typename Wanted>
StartLedger::Held* StartLedger::LatestLive(Wanted wanted) {
  // The search runs from the back, newest first, because starts are appended in number order.
  for (auto held = held_.rbegin(); held != held_.rend(); ++held)
    if (Live(*held) && wanted(*held)) return &*held;
  return nullptr;
}

void StartLedger::ForgetSettled() {
  // A start whose connection is no longer current counts as settled even with runs under way.
  const auto settled = [this](const Held& held) { return held.Finished() || !Live(held); };
  auto count = static_cast<std::size_t>(std::count_if(held_.begin(), held_.end(), settled));
  // Example: with 258 settled starts and a limit of 256, the first two settled ones from the front
  // are erased, and unsettled starts between them stay.
  for (auto held = held_.begin(); count > kMaxSettledStarts && held != held_.end();) {
    if (!settled(*held)) {
      ++held;
      continue;
    }
    held = held_.erase(held);
    --count;
  }
}

void StartLedger::Connect(LinkId link) {
  {
    const std::lock_guard lock(mutex_);
    current_ = link;
    // A board error belongs to one connection and is cleared for each new one.
    boardError_ = false;
    // Every older start has just stopped being live, which makes it settled, so the trim runs
    // here.
    ForgetSettled();
  }
  changed_.notify_all();
}

void StartLedger::Disconnect(LinkId link) {
  {
    const std::lock_guard lock(mutex_);
    // A late Disconnect of an older link leaves the newer one current.
    if (current_ != link) return;
    current_ = kNoLink;
  }
  changed_.notify_all();
}

void StartLedger::ServerClosed() {
  {
    const std::lock_guard lock(mutex_);
    serverClosed_ = true;
  }
  changed_.notify_all();
}

void StartLedger::ServerOpened() {
  const std::lock_guard lock(mutex_);
  // There is no notify, since no wait ends on the server opening.
  serverClosed_ = false;
}

void StartLedger::StationClosing(std::chrono::milliseconds grace) {
  {
    const std::lock_guard lock(mutex_);
    stationClosing_ = true;
    closeGrace_ = grace;
  }
  changed_.notify_all();
}

LinkId StartLedger::CurrentLink() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

StartNumber StartLedger::Accept(const StartOrder& order, bool simulation) {
  const std::lock_guard lock(mutex_);
  // In simulation the state check is skipped, so a start is taken even while another is under way
  // or the board is in error.
  if (!simulation && StateLocked(order.link) != kTesterReady) return kNoStart;
  const auto ofLink = std::count_if(held_.begin(), held_.end(), [&](const Held& held) {
    return held.link == order.link && !held.Finished();
  });
  // Only unfinished starts of this link count toward the cap: with 64 held, the 65th is refused.
  if (static_cast<std::size_t>(ofLink) >= kMaxHeldStarts) return kNoStart;
  Held held;
  // count_ is never reused, even after Refuse or ForgetSettled; this is how Report tells a
  // forgotten number from one never handed out.
  held.number = ++count_;
  held.link = order.link;
  held.sites = {order.left, order.right};
  held.bcd = order.bcd;
  held.vcm = order.vcm;
  held_.push_back(std::move(held));
  return count_;
}

void StartLedger::Refuse(StartNumber start) {
  {
    const std::lock_guard lock(mutex_);
    // The start is erased outright, so no answer ever goes out for it. The notify wakes any half
    // waiting on it, and OutcomeLocked then lets that half go unheard.
    std::erase_if(held_, [start](const Held& held) { return held.number == start; });
  }
  changed_.notify_all();
}

void StartLedger::SetPairCode(int code) {
  const std::lock_guard lock(mutex_);
  for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
    // Only the newest dual start with no answer yet takes the code; when none exists, the code is
    // dropped.
    if (held->Halves() == 2 && held->answer == Answer::None) {
      held->pairCode = code;
      return;
    }
  }
}

ReportDecision StartLedger::Report(StartNumber start, int site, int code, std::string message) {
  ReportDecision decision;
  {
    const std::lock_guard lock(mutex_);
    if (start == kNoStart) {
      decision.kind = ReportDecision::Kind::NoStart;
      return decision;
    }
    Held* held = Find(start);
    const int half = held ? held->HalfOf(site) : -1;
    if (held == nullptr) {
      // A number handed out before was given up long ago and forgotten; any other was never a start of ours.
      decision.kind = start <= count_ ? ReportDecision::Kind::Gone : ReportDecision::Kind::NotOf;
      decision.start = start;
      return decision;
    }
    // A site outside the start, or a second report from the same half, changes nothing and wakes
    // no one.
    if (half < 0 || held->reported[half]) {
      decision.kind = ReportDecision::Kind::NotOf;
      decision.start = start;
      return decision;
    }
    decision = ReportLocked(*held, half, code, std::move(message));
  }
  changed_.notify_all();
  return decision;
}

ReportDecision StartLedger::ReportLatest(int code, std::string message) {
  ReportDecision decision;
  {
    const std::lock_guard lock(mutex_);
    Held* held = LatestLive([](const Held& h) {
      // The start chosen has no answer yet and a half still to report; that half is half 0 unless
      // half 0 has reported, then half 1.
      return h.answer == Answer::None && !(h.reported[0] && (h.Halves() == 1 || h.reported[1]));
    });
    // This return happens inside the lock without a notify, since nothing in the ledger changed.
    if (held == nullptr) return ReportUnheldLocked(code, std::move(message));
    decision = ReportLocked(*held, held->reported[0] ? 1 : 0, code, std::move(message));
  }
  changed_.notify_all();
  return decision;
}

ReportDecision StartLedger::ReportUnheldLocked(int code, std::string message) const {
  ReportDecision decision;
  decision.code = code;
  decision.message = std::move(message);
  decision.kind = current_ == kNoLink ? ReportDecision::Kind::Gone : ReportDecision::Kind::Send;
  decision.link = current_;
  decision.lastBarcode = true;
  return decision;
}

// The pair's result is the code a test item set for it, else the first failure of its two sites with that site's
// text, else the pass; it goes out with the second report.
ReportDecision StartLedger::ReportLocked(Held& held, int half, int code, std::string message) {
  ReportDecision decision;
  decision.start = held.number;
  // The half is marked reported even when nothing is sent, so a repeat of its report is NotOf.
  held.reported[half] = true;
  if (!Live(held) || held.answer != Answer::None) {
    // A start given up before being answered becomes Withheld, which lets its waiting half go. A
    // live start already answered only yields NotOf.
    if (held.answer == Answer::None) held.answer = Answer::Withheld;
    decision.kind = Live(held) ? ReportDecision::Kind::NotOf : ReportDecision::Kind::Gone;
    return decision;
  }
  // The first half of a pair keeps its code and message for the second half's report.
  if (held.Halves() == 2 && !(held.reported[0] && held.reported[1])) {
    held.firstCode = code;
    held.firstMessage = message;
    decision.kind = ReportDecision::Kind::Pending;
    return decision;
  }
  // Example: with no pairCode, a first half reporting 5 "X" and a second reporting 0 "OK" sends 5
  // "X". A first 0 and a second 7 "Y" sends 7 "Y". A set pairCode replaces the code but keeps the
  // second half's message.
  if (held.pairCode) {
    code = *held.pairCode;
  } else if (held.firstCode && *held.firstCode != 0) {
    code = *held.firstCode;
    message = held.firstMessage;
  }
  held.answer = Answer::Going;
  // The sent code and message are kept so that the waiting half hears the same result.
  held.toldCode = code;
  held.toldMessage = message;
  decision.kind = ReportDecision::Kind::Send;
  decision.link = held.link;
  decision.code = code;
  decision.message = std::move(message);
  decision.bcd = held.bcd;
  decision.vcm = held.vcm;
  return decision;
}

void StartLedger::Told(StartNumber start, bool reached) {
  {
    const std::lock_guard lock(mutex_);
    Held* held = Find(start);
    // Told for a forgotten start, or for one not Going, is ignored.
    if (held == nullptr || held->answer != Answer::Going) return;
    held->answer = reached ? Answer::Sent : Answer::Failed;
    ForgetSettled();
  }
  changed_.notify_all();
}

int StartLedger::RunEnded(StartNumber start, int site) {
  int before = kTesterReady;
  {
    const std::lock_guard lock(mutex_);
    // The state is read before this end is marked, so the caller sees, for example, kTesterWorking
    // even when this end makes the line ready.
    before = StateLocked(current_);
    Held* held = start == kNoStart ? nullptr : Find(start);
    const int half = held ? held->HalfOf(site) : -1;
    // kNoStart or a site outside the start returns the state unchanged and wakes no one.
    if (half < 0) return before;
    held->ended[half] = true;
    ForgetSettled();
  }
  changed_.notify_all();
  return before;
}

int StartLedger::RunEndedLatest() {
  int before = kTesterReady;
  {
    const std::lock_guard lock(mutex_);
    before = StateLocked(current_);
    Held* held = LatestLive([](const Held&) { return true; });
    if (held == nullptr) return before;
    // Only halves that reported are marked ended; a half still to report keeps the start
    // unfinished.
    for (int half = 0; half < held->Halves(); ++half) held->ended[half] = held->ended[half] || held->reported[half];
    ForgetSettled();
  }
  changed_.notify_all();
  return before;
}

ReportDecision StartLedger::Drop(StartNumber start, int site, int stopCode) {
  ReportDecision decision;
  {
    const std::lock_guard lock(mutex_);
    Held* held = Find(start);
    const int half = held ? held->HalfOf(site) : -1;
    if (half < 0 || held->reported[half]) {
      decision.kind = ReportDecision::Kind::NotOf;
      decision.start = start;
      return decision;
    }
    // The drop goes through ReportLocked like any report, so a dropped half can complete its pair
    // and send the pair's result now.
    decision = ReportLocked(*held, half, stopCode, "STOP");
    // A dropped half has no run, so its run counts as over at once.
    held->ended[half] = true;
    ForgetSettled();
  }
  changed_.notify_all();
  return decision;
}

std::optional<PairHeard> StartLedger::OutcomeLocked(StartNumber start) const {
  const Held* held = Find(start);
  // A refused or forgotten start lets the half go unheard.
  if (held == nullptr) return PairHeard{};
  switch (held->answer) {
    case Answer::Sent:
    case Answer::Failed:
      return PairHeard{true, held->toldCode, held->toldMessage, held->answer == Answer::Failed};
    case Answer::Going:
      // The result is being written; the half waits for Told.
      return std::nullopt;
    case Answer::Withheld:
      return PairHeard{};
    case Answer::None:
      break;
  }
  // With no answer yet, the half waits unless its start is no longer live or the server closed.
  if (!Live(*held) || serverClosed_) return PairHeard{};
  return std::nullopt;
}

PairHeard StartLedger::AwaitPair(StartNumber start) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return OutcomeLocked(start).has_value() || stationClosing_; });
  // At the station's close the other half ends in its stopped run and reports at once; only a half whose pair
  // never reports is let go without it, after the grace.
  if (!OutcomeLocked(start)) changed_.wait_for(lock, closeGrace_, [&] { return OutcomeLocked(start).has_value(); });
  // When the grace runs out with no outcome, value_or lets the half go unheard.
  return OutcomeLocked(start).value_or(PairHeard{});
}

std::optional<PairHeard> StartLedger::PairOutcome(StartNumber start) const {
  const std::lock_guard lock(mutex_);
  return OutcomeLocked(start);
}

bool StartLedger::WorkingLocked(LinkId link) const {
  // kNoLink is never working, so a state asked of no connection is ready.
  if (link == kNoLink) return false;
  return std::any_of(held_.begin(), held_.end(),
                     [link](const Held& held) { return held.link == link && !held.Finished(); });
}

int StartLedger::StateLocked(LinkId link) const {
  // The board error counts only for the current link; any other link's state comes from its held
  // starts alone.
  if (link != kNoLink && link == current_ && boardError_) return kTesterError;
  return WorkingLocked(link) ? kTesterWorking : kTesterReady;
}

int StartLedger::State(LinkId link) const {
  const std::lock_guard lock(mutex_);
  return StateLocked(link);
}

bool StartLedger::Working(LinkId link) const {
  const std::lock_guard lock(mutex_);
  return WorkingLocked(link);
}

void StartLedger::SetBoardError(LinkId link) {
  const std::lock_guard lock(mutex_);
  // A board error reported for a link that is no longer current is ignored.
  if (link != kNoLink && link == current_) boardError_ = true;
}

}  // namespace protocol
