#include "dialog_button.h"

#include <QPushButton>

namespace hw {

QPushButton* DialogButton(QWidget* parent, int id, const char* caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::number(id));
  // A dialog makes its first auto-default button the default, which Enter presses wherever the focus is.
  button->setAutoDefault(false);
  return button;
}

}  // namespace hw
