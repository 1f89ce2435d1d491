/*
 * Shows the MES grids in a dialog, one read-only table per grid, each on its own tab. The
 * constructor builds the tables and registers a change callback on the grids. That callback only
 * queues a Refresh through port::QueueCall on the application object, and a QPointer makes a call
 * that lands after the dialog is gone do nothing. The destructor clears the callback, and Refresh
 * rebuilds every table from a copy of its grid.
 */
#include "mes_dlg.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>
#include <QVBoxLayout>

#include "port/hand_off.h"

namespace protocol {

CMesDlg::CMesDlg(MesGrids& grids, QWidget* parent) : CDialogTx(parent), grids_(grids), tabs_(new QTabWidget(this)) {
  setObjectName("CMesDlg");
  setWindowTitle("MES");
  tabs_->setObjectName("4080");
  // Tabs are lettered from 'A' by index: board 0 is "A" and board 2 is "C".
  for (int board = 0; board < grids_.GridCount(); ++board) {
    auto* table = new QTableWidget(0, MesGrids::kColumns, tabs_);
    table->setObjectName(QString::number(7000 + board));
    QStringList headers;
    for (int c = 0; c < MesGrids::kColumns; ++c) {
      // Columns alternate key and value: even columns hold keys and are 120 wide, odd columns hold
      // values and are 100 wide.
      headers << (c % 2 == 0 ? "Key" : "Value");
      table->setColumnWidth(c, c % 2 == 0 ? 120 : 100);
    }
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetGridRowLook(*table);
    tables_.push_back(table);
    tabs_->addTab(table, QString(QChar('A' + board)));
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_);
  resize(1000, 560);
  QPointer<CMesDlg> self(this);
  grids_.SetChanged([self] {
    port::QueueCall(QCoreApplication::instance(), [self] {
      if (self) self->Refresh();
    });
  });
  Refresh();
}

CMesDlg::~CMesDlg() { grids_.SetChanged(nullptr); }

void CMesDlg::Refresh() {
  for (std::size_t board = 0; board < tables_.size(); ++board) {
    const MesGrids::Grid grid = grids_.GridOf(static_cast<int>(board));
    QTableWidget& table = *tables_[board];
    // Setting the row count to the grid's size drops rows left over from a longer grid, and each
    // cell gets a fresh item in place of the old one.
    table.setRowCount(static_cast<int>(grid.size()));
    for (int r = 0; r < table.rowCount(); ++r) {
      for (int c = 0; c < MesGrids::kColumns; ++c) {
        table.setItem(r, c, new QTableWidgetItem(QString::fromStdString(grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])));
      }
    }
  }
}

}  // namespace protocol
