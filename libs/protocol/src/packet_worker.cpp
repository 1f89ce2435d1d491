/*
 * Runs one thread that hands queued packets to the dispatch function one at a time. Push adds
 * packets from the connection thread, and TakeNext pops them under the mutex, skipping any whose
 * drop time has passed. A packet the filter accepts is dispatched straight on the pushing thread,
 * but only while Idle holds, so it never overtakes queued or in-hand work. The stop flag and the
 * two events tie Run, RequestStop and StopAndJoin together.
 */
#include "packet_worker.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>

#include "port/ui_thread.h"

namespace protocol {

PacketWorker::PacketWorker(Dispatch dispatch, Filter atOnce)
    : dispatch_(std::move(dispatch)), atOnce_(std::move(atOnce)), thread_([this] { Run(); }) {}

PacketWorker::~PacketWorker() { StopAndJoin(); }

void PacketWorker::Push(std::vector<std::string> packets, std::uint64_t source) {
  // Handling a packet here spares its hand-over to the worker thread; the order stays the arrival order,
  // since only a packet with nothing before it is taken.
  std::size_t first = 0;
  while (first < packets.size() && atOnce_ && atOnce_(packets[first]) && Idle()) dispatch_(packets[first++], source);
  // When every packet went at once, nothing was queued and the worker is not woken.
  if (first == packets.size()) return;
  {
    const std::lock_guard lock(mutex_);
    for (std::size_t i = first; i < packets.size(); ++i) queue_.push_back({{std::move(packets[i]), source}});
  }
  packetEvent_.Set();
}

bool PacketWorker::Idle() {
  const std::lock_guard lock(mutex_);
  return queue_.empty() && !handling_ && !stop_.load();
}

std::vector<PacketWorker::Received> PacketWorker::TakeQueued() {
  const std::lock_guard lock(mutex_);
  std::vector<Received> taken;
  taken.reserve(queue_.size());
  for (Queued& queued : queue_) taken.push_back(std::move(queued.received));
  queue_.clear();
  return taken;
}

void PacketWorker::DropQueuedAt(port::clock::TimePoint deadline) {
  const std::lock_guard lock(mutex_);
  for (Queued& queued : queue_) queued.dropAt = std::min(queued.dropAt, deadline);
}

void PacketWorker::RequestStop() {
  stop_.store(true);
  packetEvent_.Set();
}

void PacketWorker::StopAndJoin() {
  if (!thread_.joinable()) return;
  RequestStop();
  // On the UI thread, waiting in short steps while serving events lets a dispatch that waits for
  // the UI finish, so the join below does not block forever.
  if (QCoreApplication::instance() && port::ui::IsUiThread()) {
    while (finished_.Wait(1) == port::WaitResult::Timeout) QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  thread_.join();
}

bool PacketWorker::TakeNext(Received& next) {
  const std::lock_guard lock(mutex_);
  const port::clock::TimePoint now = port::clock::Now();
  while (!queue_.empty() && queue_.front().dropAt <= now) queue_.pop_front();
  // handling_ is set under the same lock as the pop, so Idle on the pushing thread sees the worker
  // busy from the moment it takes a packet until TakeNext next finds nothing to take.
  handling_ = !queue_.empty() && !stop_.load();
  if (!handling_) return false;
  next = std::move(queue_.front().received);
  queue_.pop_front();
  return true;
}

void PacketWorker::Run() {
  while (!stop_.load()) {
    // The event resets itself on each wake, so the inner loop drains everything queued, including
    // packets pushed while one was being handled.
    packetEvent_.Wait();
    Received next;
    while (TakeNext(next)) dispatch_(next.packet, next.source);
  }
  // StopAndJoin's UI loop waits on this event.
  finished_.Set();
}

}  // namespace protocol
