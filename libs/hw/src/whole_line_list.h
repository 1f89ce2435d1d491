#pragma once
// A log list that shows every line whole, one item a line, and scrolls across to the end of the widest one.
// Its items all take one size, so a line added costs the same however many the list holds; that size is the
// widest line's, which the list measures once as each line arrives.
#include <QListWidget>
#include <QStringList>

namespace hw {

class WholeLineList : public QListWidget {
 public:
  explicit WholeLineList(QWidget* parent);

  // Adds the lines at the end and selects the last one.
  void Append(const QStringList& lines);
  void Empty();
  // The row of the widest line shown, -1 when the list is empty.
  int WidestRow() const { return widestRow_; }

 private:
  int widestRow_ = -1;
  int widestAdvance_ = 0;
};

}  // namespace hw
