#pragma once
// The engineer's panel of single board operations on the board and site chosen in the setup window:
// open and close, link init and versions, power, register script, link check, link start and stop, one
// frame, the live grab, and one sensor register read or write. Every outcome goes to the setup log.
#include <QDialog>

#include "play_workers.h"

class QButtonGroup;
class QLineEdit;

namespace hw {

class CHardwareDlg;
class HardwareController;

class CUsbFrmDlg : public QDialog {
  Q_OBJECT

 public:
  CUsbFrmDlg(HardwareController& controller, CHardwareDlg& setup);

  int ModeIndex() const;

 private:
  void BuildButtons();
  void BuildRegisterBox();
  // Runs `operation` on the selected board, on the channel of the selected site, while the setup window
  // holds the board against the sites' tests.
  template <typename Operation>
  void OnBoard(Operation operation);
  template <typename Operation>
  void OnAllBoards(Operation operation);
  // Power Up, Power Down, RegisterSet and Startverify wait on the module, for minutes when its link stays down or
  // its supplies settle long: they run on the setup's worker, where the station's close ends their waits, and the
  // panel takes no other step until they end, nor the setup window HW Init or HW Close.
  void OffThread(const char* name, PlayWorkers::PanelStep step);
  void OnLinkInit(int board);
  void OnRead(int board);
  void OnWrite(int board);

  HardwareController& controller_;
  CHardwareDlg& setup_;
  QButtonGroup* modes_ = nullptr;
  QLineEdit* slave_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* data_ = nullptr;
  int slaveAddress_ = 0;
};

}  // namespace hw
