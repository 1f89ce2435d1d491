#pragma once
// The one QApplication of a test process that shows widgets or uses the handler link, with the station's
// UI-thread dispatcher installed on the calling (main) thread. Created on first use, kept to the end.
#include <functional>

#include "qrv_test/wait.h"

class QApplication;

namespace qrv::test {

QApplication& TestApplication();

// Runs the UI thread's pending events, then gives the processor up for a millisecond: a test that waits on
// the UI thread would otherwise spin a core the station it waits for needs.
void ServeEvents();

// Serves the UI thread's events until the condition holds.
[[nodiscard]] inline ::testing::AssertionResult ProcessEventsUntil(const std::function<bool()>& done) {
  return WaitUntil(done, [](bool held) { return held; }, {kWaitLimit, &ServeEvents});
}

}  // namespace qrv::test
