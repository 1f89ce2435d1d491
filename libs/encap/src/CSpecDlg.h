#pragma once
// The facade's log window: the level (NONE or INFO) of the per-board daily files and the lines written
// since it opened. Writers on any thread leave their lines with the log, and the list takes whatever waits
// in one queued call, so the window's work follows its own pace, not the count of lines.
#include <QDialog>

class QComboBox;
class QListWidget;

namespace encap {

class EncapsulationLog;

class CSpecDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CSpecDlg(EncapsulationLog& log, QWidget* parent = nullptr);
  ~CSpecDlg() override;

  void OnBnClickedReset();

 private:
  void TakeLines();

  EncapsulationLog& log_;
  QListWidget* list_ = nullptr;
  QComboBox* level_ = nullptr;
};

}  // namespace encap
