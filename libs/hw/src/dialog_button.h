#pragma once
// The push buttons of the engineer's board windows: named by their control ids, and pressed by a click or the
// space bar only. An Enter typed into a grid, a list or an edit of these windows, or on a button that has the
// focus, presses none of them: each one acts on the boards or on the files.
class QPushButton;
class QWidget;

namespace hw {

QPushButton* DialogButton(QWidget* parent, int id, const char* caption);

}  // namespace hw
