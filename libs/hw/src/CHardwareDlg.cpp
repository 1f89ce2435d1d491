/*
 * Builds the hardware setup window around a HardwareController and its shared HwState: a settings
 * grid, a register-key grid and list, an aging-counter grid, a log list and panels of buttons and
 * lists. Every widget gets a numeric object name, and both Enable and ConnectButtons find widgets
 * by that name, so BuildGrids and BuildControls must run before them. Grid edits stay in the
 * window until Save writes the sensor and register-key files, then reloads the keys and the
 * settings. Changes to the shared state, possibly from worker threads, queue at most one Refresh
 * at a time on the UI thread, guarded by a shared atomic flag.
 */
#include "CHardwareDlg.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "CUsbFrmDlg.h"
#include "QRV_InterFace_SW.h"
#include "dialog_button.h"
#include "hardware_controller.h"
#include "port/dialog_units.h"
#include "port/hand_off.h"
#include "port/module.h"
#include "spec_grid.h"
#include "util/CountRule.h"
#include "whole_line_list.h"

namespace hw {
namespace {

// Digits only, except for the keys that take any text.
class ValueDelegate : public QStyledItemDelegate {
 public:
  // A keyColumn of -1 means the rows have no key cell, so every cell in the delegated column gets
  // the digits-only rule; the counter grid uses it this way.
  explicit ValueDelegate(QTableWidget* grid, int keyColumn) : QStyledItemDelegate(grid), grid_(grid), keyColumn_(keyColumn) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // With no key column, or no item in the row's key cell, key stays null and the digits rule
    // applies.
    const QTableWidgetItem* key = keyColumn_ >= 0 ? grid_->item(index.row(), keyColumn_) : nullptr;
    auto* line = qobject_cast<QLineEdit*>(editor);
    // Only QLineEdit editors get a validator; any other editor type is returned unchanged.
    if (line && !(key && IsFreeTextKey(key->text().toStdString()))) {
      // The validator is parented to the line edit, so it is deleted with the editor. "[0-9]*"
      // accepts empty text, so a cell can be cleared; "12a" is refused at the "a".
      line->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), line));
    }
    return editor;
  }

 private:
  QTableWidget* grid_;
  int keyColumn_;
};

// The id becomes the object name in decimal text.
QTableWidget* MakeGrid(QWidget* parent, int id, const QStringList& headers, const QList<int>& widths) {
  auto* grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  grid->setObjectName(QString::number(id));
  grid->setHorizontalHeaderLabels(headers);
  // The columns keep their widths; a grid narrower than its columns scrolls across them, also into its one
  // wide column.
  for (int c = 0; c < widths.size(); ++c) grid->setColumnWidth(c, widths[c]);
  grid->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid->verticalHeader()->setVisible(false);
  // Rows are the font height plus 6 pixels; BuildControls reads this default section size back to
  // size the counter grid.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // No edit trigger opens a cell: only the double-click handlers call editItem, after their own
  // engineer and column checks.
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setShowGrid(true);
  return grid;
}

// Items are added in order, so currentIndex is the position in the list. For example, index 2 of
// the type lists is "FRAME", and index 2 is also the FRAME row of the size pairs in OnSaveImage.
QComboBox* MakeList(QWidget* parent, int id, std::initializer_list<const char*> items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::number(id));
  for (const char* item : items) list->addItem(item);
  return list;
}

// Each cell gets a new item that the grid owns and that replaces any earlier item there. Cells
// past the end of texts are left as they were.
void SetRow(QTableWidget* grid, int row, const QStringList& texts) {
  for (int c = 0; c < texts.size(); ++c) grid->setItem(row, c, new QTableWidgetItem(texts[c]));
}

enum class CaptureCopy { NoBuffer, TooSmall, Copied };

// The first `bytes` bytes of the image library's capture buffer. The site conversions write that buffer from
// their own threads, so it is copied under the library's lock, never read in place. The buffer keeps the size
// SDP On made it with; sizes saved since then may be larger than it holds.
CaptureCopy CopyCapture(port::ModuleHandle software, std::uint64_t bytes, std::vector<unsigned char>& out) {
  using CopyCaptureBuffer_Fn = long long (*)(unsigned char*, std::size_t);
  // A null function means the loaded image library has no such entry.
  const auto copy = port::FindFunction<CopyCaptureBuffer_Fn>(software, "CopyCaptureBuffer");
  if (!copy) return CaptureCopy::NoBuffer;
  // The size first: a size past the buffer allocates nothing.
  const long long held = copy(nullptr, 0);
  // A negative result means there is no buffer to copy.
  if (held < 0) return CaptureCopy::NoBuffer;
  // For example, a buffer made for 640x480 holds 921600 bytes, so a 1280x720 request for 2764800
  // bytes stops here before anything is allocated.
  if (bytes > static_cast<std::uint64_t>(held)) return CaptureCopy::TooSmall;
  out.resize(bytes);
  // The buffer may have been made again, smaller, since its size was asked.
  const long long copied = copy(out.data(), bytes);
  if (copied < 0) return CaptureCopy::NoBuffer;
  // A copy shorter than requested is reported as TooSmall, and the caller then saves nothing.
  return bytes > static_cast<std::uint64_t>(copied) ? CaptureCopy::TooSmall : CaptureCopy::Copied;
}

}  // namespace

CHardwareDlg::CHardwareDlg(HardwareController& controller, QWidget* parent)
    : QDialog(parent), controller_(controller) {
  setObjectName("7001");
  setWindowTitle("HW_Velkara_LPDP");
  // The grids must exist before BuildControls lays them out, and the buttons before ConnectButtons
  // connects them. The Fill and Load calls need both.
  BuildGrids();
  BuildControls();
  ConnectButtons();
  FillSpecGrid();
  LoadRegisterKeys();
  LoadCounters();
  // SDP On and SDP Off both start enabled, and so do the image format and the image buttons.
  Enable({7027, 7005, 7033, 7034, 7035, 7036, 7037, 7043, 7046, 7058, 7059, 7060, 7069}, false);
  const CQRV_LoadMemory* record = controller_.Record();
  const int para = record ? static_cast<int>(record->GetPara()) : 0;
  // A null record reads as para 0. When para is 1, the board list shows the saved usbId clamped to
  // 0..3 (for example, 5 shows 3 and -1 shows 0); otherwise it shows board 0.
  boardList_->setCurrentIndex(para == 1 ? std::clamp(controller_.State().Settings()->usbId, 0, 3) : 0);
  // Posted to the window: its destruction drops a refresh still on its way, and the listener is gone
  // before that.
  controller_.State().SetChangeListener([this, queued = refreshQueued_] {
    // exchange returns the previous value, so only the first change after a Refresh queues a call;
    // further changes fold into it. The lambda holds its own copy of the shared flag, so the flag
    // outlives the window.
    if (!queued->exchange(true)) port::QueueCall(this, [this] { Refresh(); });
  });
  // The first Refresh fills the log list and the failure counts without waiting for a change.
  Refresh();
  // The size is given in dialog units and converted through the window's font.
  port::DialogUnits(font()).Resize(this, 583, 426);
}

// Clearing the listener stops new refreshes from being queued for a window that is going away.
CHardwareDlg::~CHardwareDlg() { controller_.State().SetChangeListener(nullptr); }

// Both lists hold four items, so these indices are 0..3.
int CHardwareDlg::Board() const { return boardList_->currentIndex(); }
int CHardwareDlg::Site() const { return siteList_->currentIndex(); }
// This is empty when the key list is empty.
std::string CHardwareDlg::SelectedKey() const { return keyList_->currentText().toStdString(); }

// Only login level 2 counts, and a null record counts as no engineer. This gates editing the
// settings and key grids and the register buttons enabled by SDP On.
bool CHardwareDlg::IsEngineer() const {
  const CQRV_LoadMemory* record = controller_.Record();
  return record && record->GetLoginLevel() == 2;
}

void CHardwareDlg::BuildGrids() {
  specGrid_ = MakeGrid(this, 7003, {"App", "Key", "Value"}, {130, 250, 170});
  // The value column uses column 1's key to choose between digits only and any text.
  specGrid_->setItemDelegateForColumn(2, new ValueDelegate(specGrid_, 1));
  keyGrid_ = MakeGrid(this, 7057, {"App"}, {500});
  counterGrid_ = MakeGrid(this, 7097, {"Info", "Count", "Error", "Count"}, {200, 150, 150, 150});
  // Only the first count column takes edits, and always as digits.
  counterGrid_->setItemDelegateForColumn(1, new ValueDelegate(counterGrid_, -1));
  keyList_ = new QComboBox(this);
  keyList_->setObjectName("7046");
  logList_ = new WholeLineList(this);
  logList_->setObjectName("7047");
  // All three grids edit only through these handlers, because MakeGrid turns off every edit
  // trigger.
  connect(specGrid_, &QTableWidget::cellDoubleClicked, this, &CHardwareDlg::OnSpecCellDoubleClicked);
  connect(keyGrid_, &QTableWidget::cellDoubleClicked, this, &CHardwareDlg::OnKeyCellDoubleClicked);
  connect(counterGrid_, &QTableWidget::cellDoubleClicked, this, &CHardwareDlg::OnCounterCellDoubleClicked);
}

void CHardwareDlg::BuildControls() {
  auto* spec = new QGroupBox("Sensor Spec", this);
  (new QVBoxLayout(spec))->addWidget(specGrid_);

  auto* keys = new QGroupBox("Register Key", this);
  auto* keyLayout = new QGridLayout(keys);
  keyLayout->addWidget(keyGrid_, 0, 0, 1, 3);
  keyLayout->addWidget(keyList_, 1, 0, 1, 3);
  keyLayout->addWidget(DialogButton(this, 7058, "Reg Insert"), 2, 0);
  keyLayout->addWidget(DialogButton(this, 7059, "Reg Delete"), 2, 1);
  keyLayout->addWidget(DialogButton(this, 7060, "Reg  Open"), 2, 2);
  // The three rows stay in sight above the scroll bar across the four columns.
  counterGrid_->setFixedHeight(counterGrid_->verticalHeader()->defaultSectionSize() * 3 +
                               counterGrid_->horizontalHeader()->sizeHint().height() +
                               counterGrid_->horizontalScrollBar()->sizeHint().height() +
                               2 * counterGrid_->frameWidth() + 2);
  // All three rows fit in the fixed height, so no vertical bar is needed.
  counterGrid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  auto* log = new QGroupBox("SDP Log", this);
  (new QVBoxLayout(log))->addWidget(logList_);

  boardList_ = MakeList(this, 7048, {"0", "1", "2", "3"});
  siteList_ = MakeList(this, 7050, {"0", "1", "2", "3"});
  typeIn_ = MakeList(this, 7036, {"NORMAL", "RAW", "FRAME", "FULL"});
  typeOut_ = MakeList(this, 7037, {"NORMAL", "RAW", "FRAME", "FULL"});
  imageFormat_ = MakeList(this, 7041, {"jpg", "bmp"});
  // The image-size list follows the same order as the type lists, which is what the pairs table in
  // OnSaveImage indexes.
  imageSave_ = MakeList(this, 7043, {"NORMAL", "RAW", "FRAME", "FULL"});

  auto* boardBox = new QGroupBox("Hardware SDP", this);
  auto* b = new QGridLayout(boardBox);
  b->addWidget(DialogButton(this, 7018, "SDP On"), 0, 0);
  b->addWidget(DialogButton(this, 7019, "SDP Off"), 0, 1);
  b->addWidget(DialogButton(this, 7027, "HW Init"), 1, 0);
  b->addWidget(DialogButton(this, 7005, "HW Close"), 1, 1);
  b->addWidget(new QLabel("Para", this), 2, 0);
  b->addWidget(boardList_, 2, 1);
  b->addWidget(new QLabel("Site", this), 3, 0);
  b->addWidget(siteList_, 3, 1);
  b->addWidget(new QLabel("Type In", this), 4, 0);
  b->addWidget(typeIn_, 4, 1);
  b->addWidget(new QLabel("Type Out", this), 5, 0);
  b->addWidget(typeOut_, 5, 1);
  b->addWidget(DialogButton(this, 7033, "Play"), 6, 0);
  b->addWidget(DialogButton(this, 7034, "CRC Play"), 6, 1);
  b->addWidget(DialogButton(this, 7035, "Stop"), 7, 0, 1, 2);

  auto* imageBox = new QGroupBox("Hardware SDP", this);
  auto* i = new QGridLayout(imageBox);
  i->addWidget(new QLabel("Img Fomat", this), 0, 0);
  i->addWidget(imageFormat_, 0, 1);
  i->addWidget(new QLabel("Img Save", this), 1, 0);
  i->addWidget(imageSave_, 1, 1);
  i->addWidget(DialogButton(this, 7039, "Save Image"), 2, 0);
  i->addWidget(DialogButton(this, 7040, "Image Open"), 2, 1);
  i->addWidget(DialogButton(this, 7044, "DC Save"), 3, 0);
  i->addWidget(DialogButton(this, 7049, "SW Spec"), 3, 1);
  i->addWidget(DialogButton(this, 7069, "frm Function"), 4, 0);
  i->addWidget(DialogButton(this, 7098, "PCI Log"), 4, 1);
  i->addWidget(DialogButton(this, 7010, "Fail reset"), 5, 0, 1, 2);
  i->addWidget(DialogButton(this, 7099, "DCR Pin On"), 6, 0);
  i->addWidget(DialogButton(this, 7100, "DCR Pin Off"), 6, 1);

  auto* side = new QVBoxLayout;
  side->addWidget(boardBox);
  side->addWidget(imageBox);
  side->addStretch();
  auto* actions = new QHBoxLayout;
  actions->addWidget(DialogButton(this, 7007, "Save"));
  actions->addWidget(DialogButton(this, 7038, "Read"));
  actions->addWidget(DialogButton(this, 7009, "Close"));
  side->addLayout(actions);

  auto* middle = new QVBoxLayout;
  middle->addWidget(keys, 2);
  middle->addWidget(counterGrid_);
  // The key box and the log share the spare height 2 to 3; the counter grid keeps its fixed
  // height.
  middle->addWidget(log, 3);

  // The buttons take their own width; the settings grid, the one most read, has the larger share of the rest.
  // Every grid scrolls to the rows and columns it has no room for.
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(spec, 5);
  layout->addLayout(middle, 3);
  // Stretch 0 keeps the button column at its natural width while the settings box and middle
  // column split the rest 5 to 3.
  layout->addLayout(side, 0);
}

void CHardwareDlg::ConnectButtons() {
  // Each id must match a DialogButton made in BuildControls, since the button is found by its
  // object name.
  auto on = [this](int id, auto handler) {
    connect(findChild<QPushButton*>(QString::number(id)), &QPushButton::clicked, this, handler);
  };
  PlayWorkers& workers = controller_.Workers();
  HwState& state = controller_.State();
  on(7007, [this] { OnBnClickedSave(); });
  on(7009, [this] { hide(); });
  // Read reloads the settings grid and the keys from the files, dropping any unsaved edits.
  on(7038, [this] {
    FillSpecGrid();
    LoadRegisterKeys();
  });
  on(7018, [this] { OnSdpOn(); });
  on(7019, [this] { OnSdpOff(); });
  on(7027, [this] { OnHwInit(); });
  on(7005, [this] { OnHwClose(); });
  on(7033, [this, &workers] { workers.StartPlay(Board(), Site(), false); });
  // The last argument picks a CRC Play run over a plain Play run.
  on(7034, [this, &workers] { workers.StartPlay(Board(), Site(), true); });
  on(7035, [&workers] { workers.StopPlay(); });
  on(7039, [this] { OnSaveImage(); });
  on(7040, [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ImageFolder()))); });
  on(7044, [this] { OnDcSave(); });
  on(7049, [this] { OnSoftwareSpec(); });
  on(7069, [this] { OnFrmFunction(); });
  on(7098, [this] {
    // Both the table and its OnSpecDlg pointer may be null; then the click does nothing.
    if (EncapsulationTable* table = controller_.Table(); table && table->OnSpecDlg) table->OnSpecDlg();
  });
  on(7010, [this, &state] {
    state.Counters().i2cFail.store(0);
    state.Counters().cpFail.store(0);
    // Both failure counts are zeroed in the shared state first, so the grid shows 0 at once.
    RefreshFailCounts();
  });
  on(7099, [&state] { state.Log("35 Pin ON"); });
  // The DCR Pin buttons only write a log line.
  on(7100, [&state] { state.Log("35 Pin OFF"); });
  on(7058, [this] {
    const int row = keyGrid_->rowCount();
    keyGrid_->insertRow(row);
    // The new row reaches the file, and the key list, only when Save writes the keys and reloads
    // them.
    SetRow(keyGrid_, row, {"[TEMP]"});
  });
  on(7059, [this] {
    // With no current row the index is -1, and nothing is removed.
    if (keyGrid_->currentRow() >= 0) keyGrid_->removeRow(keyGrid_->currentRow());
  });
  on(7060, [this] {
    const CQRV_LoadMemory* record = controller_.Record();
    if (record) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(record->GetRegisterPath())));
  });
  // Both indices are sent whenever either list changes. ShowDrawTypes blocks these signals, so
  // showing the state never writes it back.
  auto sizes = [this, &state] { state.SetDrawTypes(typeIn_->currentIndex(), typeOut_->currentIndex()); };
  connect(typeIn_, &QComboBox::currentIndexChanged, this, sizes);
  connect(typeOut_, &QComboBox::currentIndexChanged, this, sizes);
  connect(keyList_, &QComboBox::currentIndexChanged, this, [&state](int index) { state.SelectKey(index); });
}

void CHardwareDlg::FillSpecGrid() {
  const auto settings = controller_.State().ReadHardwareSettings();
  const CQRV_LoadMemory* record = controller_.Record();
  // A null record counts as not one board.
  const bool oneBoard = record && record->GetPara() == 1;
  // Right after a read, board 0's mode is the file's.
  const std::vector<SpecRow> rows = BuildSpecRows(*settings, settings->i2cMode, oneBoard);
  // The row count follows the rows built, trimming or adding rows before every cell is rewritten.
  specGrid_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const SpecRow& row = rows[static_cast<std::size_t>(r)];
    SetRow(specGrid_, r, {QString::fromStdString(row.section), QString::fromStdString(row.key),
                          QString::fromStdString(row.value)});
  }
  // The type lists are brought to the draw types in force after the read.
  ShowDrawTypes();
}

void CHardwareDlg::ShowDrawTypes() {
  const HwState& state = controller_.State();
  const QSignalBlocker blockIn(typeIn_);
  // Blocked so that setting the lists does not fire their signals and call SetDrawTypes again.
  const QSignalBlocker blockOut(typeOut_);
  typeIn_->setCurrentIndex(state.InDrawType());
  typeOut_->setCurrentIndex(state.OutDrawType());
}

void CHardwareDlg::LoadRegisterKeys() {
  HwState& state = controller_.State();
  // The state reloads the keys from its file first; keys is a local copy of the result.
  state.LoadRegisterKeys();
  const RegisterKeys keys = state.Keys();
  keyGrid_->setRowCount(static_cast<int>(keys.keys.size()));
  // Blocked so that clearing and refilling the list does not call SelectKey for every passing
  // index; one call follows at the end.
  const QSignalBlocker blockList(keyList_);
  keyList_->clear();
  for (int r = 0; r < static_cast<int>(keys.keys.size()); ++r) {
    const QString key = QString::fromStdString(keys.keys[static_cast<std::size_t>(r)]);
    SetRow(keyGrid_, r, {key});
    keyList_->addItem(key);
  }
  // A saved selection out of range is clamped into the list. For example, with three keys, 7 shows
  // key 2 and -1 shows key 0.
  keyList_->setCurrentIndex(std::clamp(keys.select, 0, keyList_->count() - 1));
  // The state is told the index actually shown, which may differ from the saved one after
  // clamping.
  state.SelectKey(keyList_->currentIndex());
}

void CHardwareDlg::LoadCounters() {
  controller_.State().LoadCounters();
  const AgingCounters& c = controller_.State().Counters();
  counterGrid_->setRowCount(3);
  SetRow(counterGrid_, 0, {"Aging Count", QString::number(c.agingCount.load()), "I2C Fail", ""});
  SetRow(counterGrid_, 1, {"Capture Count", QString::number(c.captureCount.load()), "CP Fail", ""});
  // The rows and their labels are fixed. Column 3 of rows 0 and 1 is filled by RefreshFailCounts;
  // row 2 has no failure count.
  SetRow(counterGrid_, 2, {"Dummy Count", QString::number(c.dummyCount.load()), "", ""});
  RefreshFailCounts();
}

void CHardwareDlg::RefreshFailCounts() {
  // Only the failure counts follow the runs: a count the engineer typed waits for Save.
  const AgingCounters& c = controller_.State().Counters();
  // The items in column 3 exist only after LoadCounters, which the constructor calls before the
  // first Refresh or listener.
  counterGrid_->item(0, 3)->setText(QString::number(c.i2cFail.load()));
  counterGrid_->item(1, 3)->setText(QString::number(c.cpFail.load()));
}

void CHardwareDlg::Refresh() {
  // The flag is cleared first, so a change arriving during this Refresh queues another call
  // instead of being lost.
  refreshQueued_->store(false);
  const HwState::LogNews news = controller_.State().LogSince(logShown_);
  // When the log was emptied, the list is cleared before any new lines are appended.
  if (news.emptied) logList_->Empty();
  if (!news.lines.empty()) {
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(news.lines.size()));
    for (const std::string& line : news.lines) lines << QString::fromStdString(line);
    logList_->Append(lines);
  }
  RefreshFailCounts();
  ShowDrawTypes();
}

void CHardwareDlg::OnBnClickedSave() {
  HwState& state = controller_.State();
  const RecordIni sensor = state.SensorIni();
  // The &= still evaluates each write, so one failed write marks the sensor file failed without
  // skipping the writes after it.
  bool sensorSaved = sensor.WriteInt("SENSOR_SET", "QRV_SENSOR_IN_DRAW_TYPE", typeIn_->currentIndex());
  sensorSaved &= sensor.WriteInt("SENSOR_SET", "QRV_SENSOR_OUT_DRAW_TYPE", typeOut_->currentIndex());
  AgingCounters& counters = state.Counters();
  // toInt gives 0 for an empty cell or a number too large for int.
  counters.agingCount.store(counterGrid_->item(0, 1)->text().toInt());
  counters.captureCount.store(counterGrid_->item(1, 1)->text().toInt());
  // The dummy grabs hold the board from its sites: a typed count has the file's bound.
  counters.dummyCount.store(util::ini::BoundCount(counterGrid_->item(2, 1)->text().toStdString(), kMaxDummyFrames,
                                                  sensor.Path(), "AGING", "DUMMY_COUNT"));
  sensorSaved &= sensor.WriteString("AGING", "AGING_COUNT", std::to_string(counters.agingCount.load()).c_str());
  std::vector<SpecRow> rows;
  for (int r = 0; r < specGrid_->rowCount(); ++r) {
    // Every cell has an item, because FillSpecGrid set all three columns of each row.
    rows.push_back({specGrid_->item(r, 0)->text().toStdString(), specGrid_->item(r, 1)->text().toStdString(),
                    specGrid_->item(r, 2)->text().toStdString()});
  }
  RegisterKeys keys;
  for (int r = 0; r < keyGrid_->rowCount(); ++r) keys.keys.push_back(keyGrid_->item(r, 0)->text().toStdString());
  // The key list still holds the keys as last loaded, so its index may not match rows inserted or
  // deleted since.
  keys.select = keyList_->currentIndex();
  // Each file is written whatever became of the other.
  sensorSaved &= SaveSpecRows(sensor, rows);
  if (!sensorSaved) state.Log("Save Fail : %s", sensor.Path().c_str());
  // A failed file is only logged; the other file's result does not stop it.
  if (!state.SaveRegisterKeys(keys)) state.Log("Save Fail : %s", state.RegisterIni().Path().c_str());
  // Reloading brings the key list into line with the keys just written.
  LoadRegisterKeys();
  // The grid keeps the texts as typed; only the settings in force are read again.
  state.ReadHardwareSettings();
  ShowDrawTypes();
}

void CHardwareDlg::Enable(std::initializer_list<int> ids, bool on) {
  // Each id must name an existing child. The ids cover both buttons and lists: 7036, 7037, 7041,
  // 7043 and 7046 are lists.
  for (const int id : ids) findChild<QWidget*>(QString::number(id))->setEnabled(on);
}

void CHardwareDlg::OnSdpOn() {
  Enable({7018}, false);
  // SDP On disables itself and enables SDP Off, the run buttons, the image controls and the lists.
  Enable({7019, 7033, 7034, 7035, 7041, 7039, 7040, 7043, 7036, 7037, 7046}, true);
  // The register-key buttons and frm Function open only to an engineer.
  if (IsEngineer()) Enable({7058, 7059, 7060, 7069}, true);
  const bool open = controller_.State().DevicesOpen();
  Enable({7027}, !open);
  // HW Init and HW Close mirror whether the devices are open.
  Enable({7005}, open);
  if (CInterFace_SW* binder = controller_.Binder()) {
    // The entry is looked up on each click. The buffer it creates is the one CopyCapture reads, so
    // Save Image returns silently until SDP On has run.
    if (auto create = port::FindFunction<void (*)()>(binder->m_hSoftware, "OnCreateCaptureBuffer")) create();
  }
}

void CHardwareDlg::OnSdpOff() {
  Enable({7018}, true);
  Enable({7019, 7027, 7005, 7033, 7034, 7035, 7043, 7036, 7037, 7046, 7058, 7059, 7060, 7069}, false);
  // Disabling comes first, so no new run can start while the running one is stopped.
  controller_.Workers().StopPlay();
}

void CHardwareDlg::OnHwInit() {
  // Every board in use opens again: none may be under a site's test or one of the dialog's runs meanwhile.
  bool opened = false;
  // opened stays false if the open call returns 0 or the lambda does not run, and then the buttons
  // keep their state.
  controller_.Workers().WithEveryBoard([this, &opened] { opened = controller_.OpenDaqDevices() != 0; });
  if (!opened) return;
  Enable({7027}, false);
  Enable({7005}, true);
}

void CHardwareDlg::OnHwClose() {
  const bool closed = controller_.Workers().WithEveryBoard([this] {
    controller_.CloseDaqDevices();
    // Closed boards are not initialised boards: the sites' device check must see it.
    controller_.State().SetDevicesOpen(false);
  });
  // The buttons switch only when WithEveryBoard reports that the close ran.
  if (!closed) return;
  Enable({7027}, true);
  Enable({7005}, false);
}

std::string CHardwareDlg::ImageFolder() const {
  const CQRV_LoadMemory* record = controller_.Record();
  // Images go in "Image capture" under the record's root, or under the program folder when there
  // is no record.
  return (record ? record->GetRoot() : port::ProgramFolder()) + "/Image capture";
}

void CHardwareDlg::OnSaveImage() {
  HwState& state = controller_.State();
  CInterFace_SW* binder = controller_.Binder();
  if (!binder) return;
  const auto settings = state.Settings();
  const int pairs[4][2] = {{settings->sizeX, settings->sizeY},
                           {settings->rawX, settings->rawY},
                           {settings->frameX, settings->frameY},
                           {settings->fullX, settings->fullY}};
  const int type = imageSave_->currentIndex();
  // An index outside 0..3, such as -1 from an empty list, gives a size of 0.
  const int width = type >= 0 && type < 4 ? pairs[type][0] : 0;
  const int height = type >= 0 && type < 4 ? pairs[type][1] : 0;
  // Three bytes per pixel: for example, 640x480 needs 3*640*480 = 921600 bytes. The 64-bit product
  // cannot overflow int-sized dimensions.
  const std::uint64_t bytes = width > 0 && height > 0 ? std::uint64_t{3} * static_cast<std::uint64_t>(width) *
                                                            static_cast<std::uint64_t>(height)
                                                      : 0;
  std::vector<unsigned char> picture;
  switch (CopyCapture(binder->m_hSoftware, bytes, picture)) {
    // Without the image library's entry or its buffer there is nothing to save, and nothing is said.
    case CaptureCopy::NoBuffer: return;
    // An image larger than the buffer is logged with its width and height.
    case CaptureCopy::TooSmall: return state.Log("Save Image Fail : %d x %d", width, height);
    case CaptureCopy::Copied: break;
  }
  const std::string format = imageFormat_->currentText().toStdString();
  // The file name is fixed, so each save replaces the last capture in that format.
  const std::string path = ImageFolder() + "/capture." + format;
  const auto save = format == "jpg" ? binder->OnSaveImage_JPG : binder->OnSaveImage_BMP;
  // A null save function means nothing is written and nothing is logged.
  if (save) save(path.c_str(), picture.data(), width, height);
}

void CHardwareDlg::OnDcSave() {
  CInterFace_SW* binder = controller_.Binder();
  const CQRV_LoadMemory* record = controller_.Record();
  // Any missing piece ends the click silently.
  if (!binder || !binder->OnSaveImageDC || !record) return;
  const std::string format = imageFormat_->currentText().toStdString();
  for (int site = 0; site < static_cast<int>(record->GetSiteCount()); ++site) {
    const std::string path = ImageFolder() + "/captureDC_" + std::to_string(site) + "." + format;
    // One file per site numbered from 0. For example, 2 sites in jpg give captureDC_0.jpg and
    // captureDC_1.jpg.
    binder->OnSaveImageDC(path.c_str(), site);
  }
}

void CHardwareDlg::OnSoftwareSpec() {
  CInterFace_SW* binder = controller_.Binder();
  if (!binder) return;
  if (auto spec = port::FindFunction<void (*)()>(binder->m_hSoftware, "OnSpecDlg")) spec();
}

void CHardwareDlg::OnFrmFunction() {
  // Made once and kept. Its constructor passes this window as its parent, so it is deleted with
  // it.
  if (!usbFrm_) usbFrm_ = new CUsbFrmDlg(controller_, *this);
  usbFrm_->hide();
  // Hiding before showing reopens a panel that is already open.
  usbFrm_->show();
}

void CHardwareDlg::OnSpecCellDoubleClicked(int row, int column) {
  const QTableWidgetItem* key = specGrid_->item(row, 1);
  // Only the value column opens, only for an engineer, and never in a row whose key cell is empty
  // or missing.
  if (column != 2 || !IsEngineer() || !key || key->text().isEmpty()) return;
  specGrid_->editItem(specGrid_->item(row, column));
}

void CHardwareDlg::OnKeyCellDoubleClicked(int row, int column) {
  // An engineer may edit any key cell.
  if (IsEngineer()) keyGrid_->editItem(keyGrid_->item(row, column));
}

void CHardwareDlg::OnCounterCellDoubleClicked(int row, int column) {
  // Only the first count column opens, with no engineer check; the failure counts in column 3 are
  // never edited.
  if (column == 1) counterGrid_->editItem(counterGrid_->item(row, column));
}

}  // namespace hw
