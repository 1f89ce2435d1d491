/*
 * Shows the hardware settings window on a GUI station whose boards did not open, and routes
 * settings reloads to that window or, with no window, straight to the state. The refresh thread
 * waits two seconds, then queues ShowSettings onto context_. The destructor joins that thread
 * before resetting context_, so the thread never queues onto a freed context.
 */
#include "hardware_ui.h"

#include <QApplication>

#include "CHardwareDlg.h"
#include "hardware_controller.h"
#include "port/hand_off.h"
#include "port/ui_thread.h"

namespace hw {
namespace {

constexpr int kRefreshDelayMs = 2000;

bool HasGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

HardwareUi::HardwareUi(HardwareController& controller) : controller_(controller) {
  // Only a station whose boards did not open has a window to show, and only a GUI can show it.
  if (!controller_.State().DevicesOpen() && port::ui::HasDispatcher() && HasGui()) {
    context_ = std::make_unique<QObject>();
    refresh_ = std::thread([this] { SpecRefreshThread(); });
  }
}

HardwareUi::~HardwareUi() {
  quit_.Set();
  if (refresh_.joinable()) refresh_.join();
  context_.reset();
  delete window_.data();
}

void HardwareUi::SpecRefreshThread() {
  // Signaled means the destructor set quit_ during the wait, so no window is queued.
  if (quit_.Wait(kRefreshDelayMs) == port::WaitResult::Signaled) return;
  if (controller_.State().DevicesOpen()) return;
  port::QueueCall(context_.get(), [this] { ShowSettings(); });
}

void HardwareUi::ShowSettings() {
  // The window is built and shown only on the UI thread; a call from any other thread does
  // nothing.
  if (!HasGui() || !port::ui::IsUiThread()) return;
  if (!window_) window_ = new CHardwareDlg(controller_);
  window_->FillSpecGrid();
  window_->hide();
  window_->show();
  window_->raise();
}

CHardwareDlg* HardwareUi::Window() const { return window_.data(); }

void HardwareUi::ReadSettings() {
  if (window_) {
    window_->FillSpecGrid();
    window_->LoadRegisterKeys();
    return;
  }
  controller_.State().ReadHardwareSettings();
  controller_.State().LoadRegisterKeys();
}

}  // namespace hw
