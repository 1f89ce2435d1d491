/*
 * Shows an AckMonitor's receive and send lists for the server picked in a combo box, as two
 * read-only seven-column tables. The constructor builds the widgets, gives the monitor a change
 * callback that queues a call to Refresh through port::QueueCall on the application object, and
 * fills the tables once; the destructor clears that callback. Refresh fetches both lists of the
 * current server, and Fill rebuilds each table, painting unanswered rows red when the list asks
 * for marking.
 */
#include "ack_dlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QVBoxLayout>

#include "port/hand_off.h"

namespace protocol {
namespace {

QTableWidget* MonitorTable(const char* name, QWidget* parent) {
  auto* table = new QTableWidget(0, 7, parent);
  table->setObjectName(name);
  table->setHorizontalHeaderLabels({"Recv", "Send", "Type", "Code", "Ext", "ID", "Ack"});
  for (int c = 0; c < 7; ++c) table->setColumnWidth(c, 50);
  table->verticalHeader()->setVisible(false);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SetGridRowLook(*table);
  // Rows stand in arrival order until a header is clicked; the chosen order then holds through every refresh.
  table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  table->setSortingEnabled(true);
  return table;
}

}  // namespace

CAckDlg::CAckDlg(AckMonitor& monitor, QWidget* parent)
    : CDialogTx(parent), monitor_(monitor), server_(new QComboBox(this)) {
  setObjectName("CAckDlg");
  setWindowTitle("Ack");
  server_->setObjectName("4033");
  // One letter per server, from 'A' up, so item i is server i, the index Refresh passes to the
  // monitor.
  for (int i = 0; i < AckMonitor::kServers; ++i) server_->addItem(QString(QChar('A' + i)));
  recv_ = MonitorTable("7000", this);
  send_ = MonitorTable("8000", this);
  auto* lists = new QHBoxLayout;
  lists->addWidget(recv_);
  lists->addWidget(send_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(server_, 0, Qt::AlignLeft);
  layout->addLayout(lists);
  resize(760, 420);
  connect(server_, &QComboBox::currentIndexChanged, this, [this] { OnCbnCloseupServer(); });
  // The QPointer turns null once the dialog is deleted, so a call still queued after deletion does
  // nothing.
  QPointer<CAckDlg> self(this);
  monitor_.SetChanged([self] {
    port::QueueCall(QCoreApplication::instance(), [self] {
      if (self) self->Refresh();
    });
  });
  Refresh();
}

CAckDlg::~CAckDlg() { monitor_.SetChanged(nullptr); }

void CAckDlg::OnCbnCloseupServer() { Refresh(); }

void CAckDlg::Refresh() {
  const int server = server_->currentIndex();
  Fill(*recv_, monitor_.Rows(server, AckMonitor::List::Recv));
  Fill(*send_, monitor_.Rows(server, AckMonitor::List::Send));
}

void CAckDlg::Fill(QTableWidget& table, const MonitorList& list) {
  // Sorting while the cells are set would move rows under the loop; the rows are sorted once, when whole.
  table.setSortingEnabled(false);
  // setItem deletes any item already in a cell, so each refresh replaces every cell with a fresh
  // item.
  table.setRowCount(static_cast<int>(list.rows.size()));
  for (int r = 0; r < table.rowCount(); ++r) {
    const MonitorRow& row = list.rows[static_cast<std::size_t>(r)];
    const std::string cells[] = {row.recv, row.send, row.type, row.code, row.ext, row.id, row.ack};
    // Only a list with marking set reddens its unanswered rows.
    const bool red = list.marking && row.Unanswered();
    for (int c = 0; c < 7; ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(cells[c]));
      if (red) item->setBackground(QColor(255, 0, 0));
      table.setItem(r, c, item);
    }
  }
  table.setSortingEnabled(true);
}

}  // namespace protocol
