#include "YieldWindow.h"

#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "DialogButtons.h"
#include "LineStateText.h"
#include "RecordsLine.h"
#include "port/hand_off.h"
#include "records/charts/ReportHtml.h"

using records::charts::FigureChart;
using records::charts::kFigureCharts;

namespace {

// Read from two metres on the station's screen.
constexpr int kTextPoints = 16;
constexpr int kFigurePoints = 26;
const records::charts::ChartLook kLook{18, 14};
// On a frame smaller than this a chart of the grid is too short for eight rows of kLook's labels, or too narrow
// for a site's counts beside its bar: the charts take kSmallLook.
constexpr QSize kLookFrame(1600, 900);
const records::charts::ChartLook kSmallLook{15, 12};
// The least size of a chart: eight sites' rows show every key's text in either look.
constexpr int kChartWidth = 320;
constexpr int kChartHeight = 250;
constexpr int kSmallChartHeight = 215;
constexpr const char* kTotalCaptions[] = {"Runs", "Passed", "Failed", "Stopped", "Yield", "First-pass yield"};
constexpr QLatin1StringView kReadingText("Reading the records...");
constexpr const char* kSpanNames[] = {"Whole lot", "Last hour", "Last 8 hours", "Last 24 hours", "Last 7 days"};
constexpr const char* kChartNames[] = {"chart_site", "chart_board", "chart_item", "chart_code", "chart_hour", "chart_runtime"};
constexpr int kLotKindRole = Qt::UserRole;
// The lot list: "Current lot", "All lots", then the file's lots by name.
constexpr int kAllLotsAt = 1;
constexpr int kNamedLotsFrom = 2;
constexpr int kLinePollMs = 1000;

QLabel* Label(const QString& text, int points, bool bold = false) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPointSize(points);
  font.setBold(bold);
  label->setFont(font);
  return label;
}

QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

}  // namespace

YieldWindow::YieldWindow(const QString& recordsFile, std::function<QString()> stationLot, QWidget* parent)
    : QDialog(parent), m_stationLot(std::move(stationLot)), m_look(kLook) {
  setObjectName(QStringLiteral("YieldWindow"));
  setWindowTitle(QLatin1String(kTitle));
  QFont font = this->font();
  font.setPointSize(kTextPoints);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MakePickRow());
  layout->addWidget(MakeTotalsRow());
  m_unrecorded = Label(QString(), kTextPoints, true);
  m_unrecorded->setObjectName(QStringLiteral("unrecorded"));
  m_unrecorded->setStyleSheet(QStringLiteral("color: #a00000;"));
  m_unrecorded->setWordWrap(true);
  m_unrecorded->hide();
  layout->addWidget(m_unrecorded);
  layout->addWidget(MakeCharts(), 1);
  m_line = Label(QString(), kTextPoints);
  m_line->setObjectName(QStringLiteral("line"));
  m_line->setWordWrap(true);
  m_line->hide();
  layout->addWidget(m_line);
  layout->addWidget(MakeBottomRow());
  // The link's state is a copy under the forwarder's lock, and the station's lot a copy of its record: cheap
  // enough to take on the UI thread each second.
  auto* lineTimer = new QTimer(this);
  connect(lineTimer, &QTimer::timeout, this, [this] {
    ShowLine();
    SendStationLot();
  });
  lineTimer->start(kLinePollMs);
  ShowLine();

  YieldReader::Sinks sinks{[this](const YieldRead& read) { OnRead(read); },
                           [this](const QStringList& lots) { OnLots(lots); }};
  m_reader = new YieldReader(recordsFile, this, std::move(sinks));
  m_reader->moveToThread(&m_thread);
  connect(&m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
  m_thread.setObjectName(QStringLiteral("YieldReader"));
  m_thread.start(QThread::LowPriority);
  SendStationLot();
  port::QueueCall(m_reader, [reader = m_reader] { reader->Start(); });
}

YieldWindow::~YieldWindow() {
  m_thread.quit();
  m_thread.wait();
}

QWidget* YieldWindow::MakePickRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  m_lot = new QComboBox;
  m_lot->setObjectName(QStringLiteral("lot"));
  m_lot->addItem(QStringLiteral("Current lot"), 0);
  m_lot->addItem(QStringLiteral("All lots"), 2);
  m_lot->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_span = new QComboBox;
  m_span->setObjectName(QStringLiteral("span"));
  for (std::size_t i = 0; i < kSpans.size(); ++i) m_span->addItem(QLatin1String(kSpanNames[i]), kSpans[i]);
  layout->addWidget(Label(QStringLiteral("Lot"), kTextPoints, true));
  layout->addWidget(m_lot);
  layout->addSpacing(24);
  layout->addWidget(Label(QStringLiteral("Span"), kTextPoints, true));
  layout->addWidget(m_span);
  layout->addStretch(1);
  connect(m_lot, &QComboBox::activated, this, [this] { SendPick(); });
  connect(m_span, &QComboBox::activated, this, [this] { SendPick(); });
  return row;
}

QWidget* YieldWindow::MakeTotalsRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < kTotals.size(); ++i) {
    auto* box = new QVBoxLayout;
    box->addWidget(Label(QLatin1String(kTotalCaptions[i]), kTextPoints), 0, Qt::AlignHCenter);
    m_totals[i] = Label(QStringLiteral("-"), kFigurePoints, true);
    m_totals[i]->setObjectName(QLatin1String(kTotals[i]));
    box->addWidget(m_totals[i], 0, Qt::AlignHCenter);
    layout->addLayout(box, 1);
  }
  return row;
}

// A window made smaller than its charts need (a line more below them, a hand's resize) scrolls them rather than
// leave a site's row out.
QWidget* YieldWindow::MakeCharts() {
  auto* grid = new QWidget;
  auto* layout = new QGridLayout(grid);
  layout->setContentsMargins(0, 0, 0, 0);
  for (std::size_t i = 0; i < m_charts.size(); ++i) {
    m_charts[i] = new QChartView(new QChart);
    m_charts[i]->setObjectName(QLatin1String(kChartNames[i]));
    m_charts[i]->setRenderHint(QPainter::Antialiasing);
    m_charts[i]->setMinimumSize(kChartWidth, kChartHeight);
    layout->addWidget(m_charts[i], static_cast<int>(i / 3), static_cast<int>(i % 3));
  }
  m_chartsArea = new QScrollArea;
  m_chartsArea->setObjectName(QStringLiteral("charts"));
  m_chartsArea->setFrameShape(QFrame::NoFrame);
  m_chartsArea->setWidgetResizable(true);
  m_chartsArea->setWidget(grid);
  return m_chartsArea;
}

// The status beside the Close button: one row less between the charts and the screen's edge.
QWidget* YieldWindow::MakeBottomRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  m_status = Label(kReadingText, kTextPoints);
  m_status->setObjectName(QStringLiteral("status"));
  layout->addWidget(m_status, 1);
  QPushButton* close = DialogButton("Close", row, 2);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(close);
  return row;
}

QRect YieldWindow::FrameClearOf(const QRect& available, const QRect& keepClear) {
  const QRect clear = keepClear.intersected(available);
  if (clear.isEmpty()) return available;
  const QRect bands[] = {
      QRect(available.topLeft(), QPoint(available.right(), clear.top() - 1)),
      QRect(QPoint(available.left(), clear.bottom() + 1), available.bottomRight()),
      QRect(available.topLeft(), QPoint(clear.left() - 1, available.bottom())),
      QRect(QPoint(clear.right() + 1, available.top()), available.bottomRight()),
  };
  const auto area = [](const QRect& band) { return band.isValid() ? qint64{band.width()} * band.height() : qint64{0}; };
  return *std::max_element(std::begin(bands), std::end(bands),
                           [&](const QRect& a, const QRect& b) { return area(a) < area(b); });
}

void YieldWindow::PlaceFrame(const QRect& frame) {
  SetLook(frame.width() >= kLookFrame.width() && frame.height() >= kLookFrame.height() ? kLook : kSmallLook);
  m_frame = frame;
  m_frameFitPending = true;
  PutFrame(FrameMargins(parentWidget() != nullptr ? *parentWidget()->window() : *this));
}

// A top-level's position is its frame's and its size the client's.
void YieldWindow::PutFrame(const QMargins& margins) {
  resize(m_frame.size().shrunkBy(margins));
  move(m_frame.topLeft());
}

// Every chart is drawn again in the new look.
void YieldWindow::SetLook(const records::charts::ChartLook& look) {
  if (look == m_look) return;
  m_look = look;
  for (QChartView* chart : m_charts) chart->setMinimumHeight(look == kLook ? kChartHeight : kSmallChartHeight);
  m_chartData.fill(QString());
  m_nextChart = 0;
  if (m_readsShown == 0 || m_drawStep) return;
  m_drawing = m_shown;
  DrawNextChart();
}

void YieldWindow::FitFrame() {
  if (!m_frameFitPending || !isVisible()) return;
  const QMargins margins = FrameMargins(*this);
  if (margins.isNull()) return;
  m_frameFitPending = false;
  if (frameGeometry() != m_frame) PutFrame(margins);
}

void YieldWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitFrame();
}

void YieldWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FitFrame();
}

QChartView* YieldWindow::ChartView(FigureChart which) const {
  for (std::size_t i = 0; i < m_charts.size(); ++i)
    if (kFigureCharts[i] == which) return m_charts[i];
  return nullptr;
}

void YieldWindow::SendPick() {
  YieldPick pick;
  const int kind = m_lot->currentData(kLotKindRole).toInt();
  pick.lot = kind == 0 ? YieldPick::Lot::Current : kind == 1 ? YieldPick::Lot::Named : YieldPick::Lot::All;
  pick.lotName = kind == 1 ? m_lot->currentText() : QString();
  pick.lastSeconds = m_span->currentData().toLongLong();
  // Until the new pick is read (all lots of a large file take seconds) the charts still show the last one.
  m_status->setText(kReadingText);
  port::QueueCall(m_reader, [reader = m_reader, pick] { reader->SetPick(pick); });
}

// The lots under "Current lot" and "All lots", which stay in reach at the top however many lots the file holds, are
// replaced; the pick stays on the lot it was on.
void YieldWindow::OnLots(const QStringList& lots) {
  const QString picked = m_lot->currentData(kLotKindRole).toInt() == 1 ? m_lot->currentText() : QString();
  const int kind = m_lot->currentData(kLotKindRole).toInt();
  while (m_lot->count() > kNamedLotsFrom) m_lot->removeItem(kNamedLotsFrom);
  for (const QString& lot : lots) m_lot->addItem(lot, 1);
  const qsizetype named = lots.indexOf(picked);
  const int back = kind == 1 ? (named < 0 ? 0 : kNamedLotsFrom + static_cast<int>(named)) : kind == 2 ? kAllLotsAt : 0;
  m_lot->setCurrentIndex(back);
}

void YieldWindow::OnRead(const YieldRead& read) {
  if (!read.ok) {
    m_status->setText(read.error);
    return;
  }
  m_lot->setItemText(0, QStringLiteral("Current lot (%1)").arg(read.currentLot.isEmpty() ? QStringLiteral("none") : read.currentLot));
  m_drawing = read.figures;
  m_nextChart = 0;
  if (!m_drawStep) DrawNextChart();
}

// One chart a turn of the event loop, and only a chart whose figures changed: the sites' updates on the UI thread
// never wait behind the whole window's redraw. The figures count as shown once every chart shows them.
void YieldWindow::DrawNextChart() {
  m_drawStep = false;
  while (m_nextChart < m_charts.size()) {
    const std::size_t i = m_nextChart++;
    const QString data = records::charts::ChartData(kFigureCharts[i], m_drawing);
    if (m_readsShown > 0 && data == m_chartData[i]) continue;
    m_chartData[i] = data;
    QChart* old = m_charts[i]->chart();
    m_charts[i]->setChart(records::charts::MakeChart(kFigureCharts[i], m_drawing, m_look).release());
    delete old;
    m_drawStep = true;
    QTimer::singleShot(0, this, [this] { DrawNextChart(); });
    return;
  }
  m_shown = m_drawing;
  ShowTotals(m_shown.totals);
  const QString gap = records::charts::UnrecordedText(m_shown.unrecorded);
  m_unrecorded->setText(gap);
  m_unrecorded->setVisible(!gap.isEmpty());
  ++m_readsShown;
  m_status->setText(QStringLiteral("%1  ·  up to run %2  ·  read %3 UTC")
                        .arg(records::charts::SpanText(m_shown.span))
                        .arg(m_shown.lastRunNo)
                        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("HH:mm:ss"))));
}

void YieldWindow::ShowTotals(const records::Totals& totals) {
  const QString texts[] = {QString::number(totals.runs),          QString::number(totals.passed),
                           QString::number(totals.failed),        QString::number(totals.stopped),
                           records::charts::Percent(totals.yield), records::charts::Percent(totals.firstPassYield)};
  for (std::size_t i = 0; i < m_totals.size(); ++i) m_totals[i]->setText(texts[i]);
}

void YieldWindow::SendStationLot() {
  if (!m_stationLot) return;
  QString lot = m_stationLot();
  if (lot == m_sentLot) return;
  m_sentLot = lot;
  port::QueueCall(m_reader, [reader = m_reader, lot = std::move(lot)] { reader->SetStationLot(lot); });
}

// Shown only on a station with a line database.
void YieldWindow::ShowLine() {
  const std::optional<records::LineState> state = records_line::State();
  m_line->setVisible(state.has_value());
  if (state) m_line->setText(LineStateText(*state));
}
