#include "whole_line_list.h"

#include <QFontMetrics>
#include <QStyledItemDelegate>

namespace hw {
namespace {

// With uniform sizes the view asks the size of one row only (its last) and gives it to every row: this answers
// with the widest row's size, so the list's width, and its horizontal scroll range, follow the widest line.
class WidestRowDelegate : public QStyledItemDelegate {
 public:
  explicit WidestRowDelegate(WholeLineList* list) : QStyledItemDelegate(list), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int widest = list_->WidestRow();
    const QModelIndex sample = widest >= 0 ? index.model()->index(widest, 0, index.parent()) : index;
    return QStyledItemDelegate::sizeHint(option, sample.isValid() ? sample : index);
  }

 private:
  const WholeLineList* list_;
};

}  // namespace

WholeLineList::WholeLineList(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideNone);
  setItemDelegate(new WidestRowDelegate(this));
}

void WholeLineList::Append(const QStringList& lines) {
  const QFontMetrics metrics(font());
  int row = count();
  for (const QString& line : lines) {
    const int advance = metrics.horizontalAdvance(line);
    if (widestRow_ < 0 || advance > widestAdvance_) {
      widestRow_ = row;
      widestAdvance_ = advance;
    }
    ++row;
  }
  addItems(lines);
  setCurrentRow(count() - 1);
}

void WholeLineList::Empty() {
  clear();
  widestRow_ = -1;
  widestAdvance_ = 0;
}

}  // namespace hw
