#pragma once
// A key as the window system delivers it: pressed on the active window, which hands it to its focused widget.
#include <gtest/gtest.h>

#include <Qt>

class QWidget;

namespace qrv::test {

// Activates `target`'s window, gives `target` the focus and waits until both hold, then presses and releases
// `key` on that window and runs what the key queued. Fails, saying which window was active and which widget
// had the focus, when that state never came.
[[nodiscard]] ::testing::AssertionResult PressKeyOn(QWidget& target, Qt::Key key);

}  // namespace qrv::test
