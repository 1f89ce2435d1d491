#include "CSpecDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "encapsulation_log.h"
#include "port/hand_off.h"

namespace encap {

CSpecDlg::CSpecDlg(EncapsulationLog& log, QWidget* parent) : QDialog(parent), log_(log) {
  setObjectName("4000");
  setWindowTitle("Brisca3 Single Encapsulation");
  list_ = new QListWidget(this);
  list_->setObjectName("4006");
  // One line high each: a line added costs the same however many the list holds.
  list_->setUniformItemSizes(true);
  level_ = new QComboBox(this);
  level_->setObjectName("4008");
  level_->addItems({"NONE", "INFO"});
  auto* reset = new QPushButton("Reset", this);
  reset->setObjectName("4009");
  // Only a click empties the list: a dialog makes its first auto-default button the default, which Enter
  // presses wherever the focus is.
  reset->setAutoDefault(false);

  auto* layout = new QGridLayout(this);
  layout->addWidget(list_, 0, 0, 1, 4);
  layout->addWidget(new QLabel("Log Lev", this), 1, 0);
  layout->addWidget(level_, 1, 1);
  layout->addWidget(reset, 1, 3);
  layout->setColumnStretch(2, 1);
  resize(880, 560);

  level_->setCurrentIndex(0);
  log_.SetLevel(LogLevel::None);
  connect(level_, &QComboBox::currentIndexChanged, this,
          [this](int index) { log_.SetLevel(index == 1 ? LogLevel::Info : LogLevel::None); });
  connect(reset, &QPushButton::clicked, this, &CSpecDlg::OnBnClickedReset);
  // Posted to the window: its destruction drops a call still on its way, and the log lets go of the
  // window before that.
  log_.SetWindow([this] { port::QueueCall(this, [this] { TakeLines(); }); });
}

CSpecDlg::~CSpecDlg() { log_.SetWindow(nullptr); }

void CSpecDlg::TakeLines() {
  // Past its limit the list starts empty again, so a session logged for days cannot grow the window
  // without end; the files keep every line.
  const ListBatch batch = log_.TakeLines();
  if (batch.clearFirst) list_->clear();
  if (batch.lines.empty()) return;
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(batch.lines.size()));
  for (const std::string& line : batch.lines) texts << QString::fromStdString(line);
  list_->addItems(texts);
  list_->setCurrentRow(list_->count() - 1);
}

void CSpecDlg::OnBnClickedReset() {
  log_.ListEmptied();
  list_->clear();
}

}  // namespace encap
