#pragma once
// The Yield window: the records of the current lot, or of a lot or a time span the engineer picks, as yield
// per site and per board, Pareto charts of failing items and error codes, the yield per hour and the spread of
// test times per site, with the run counts above them. It follows new runs while it is open; its reader works
// on a thread of its own, and closing the window (Close, Escape) ends that thread.
#include <QDialog>
#include <QThread>

#include <array>
#include <functional>

#include "YieldReader.h"
#include "records/charts/YieldCharts.h"

class QChartView;
class QComboBox;
class QLabel;
class QScrollArea;

class YieldWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Yield";
  // The figures above the charts, by the object names the labels carry.
  static constexpr std::array<const char*, 6> kTotals = {"runs", "passed", "failed", "stopped", "yield", "firstPassYield"};
  // The span choices, in seconds back from now; 0 is the whole lot.
  static constexpr std::array<qint64, 5> kSpans = {0, 3600, 8 * 3600, 24 * 3600, 7 * 24 * 3600};

  // `recordsFile`: the station's records file, read and never written. `stationLot` gives the station's lot,
  // which "Current lot" shows from its change on; without it, the lot of the newest run.
  YieldWindow(const QString& recordsFile, std::function<QString()> stationLot, QWidget* parent = nullptr);
  ~YieldWindow() override;

  // What every chart and figure of the window shows, for its checks; the newest run's number is 0 before the
  // first read.
  const records::charts::YieldFigures& Shown() const { return m_shown; }
  int ReadsShown() const { return m_readsShown; }
  QChartView* ChartView(records::charts::FigureChart which) const;
  QScrollArea* ChartsArea() const { return m_chartsArea; }

  // Where the window's frame goes on a screen whose free part is `available`: the largest band of it above,
  // below, left or right of `keepClear`, so that the controls there stay in reach while the window is open.
  static QRect FrameClearOf(const QRect& available, const QRect& keepClear);
  // Puts the frame, title bar included, on `frame`. Until the window is framed its margins are taken to be its
  // parent's, and the size is mended once its own are known.
  void PlaceFrame(const QRect& frame);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* MakePickRow();
  QWidget* MakeTotalsRow();
  QWidget* MakeCharts();
  QWidget* MakeBottomRow();
  void FitFrame();
  // Moves and sizes the window so that, with these frame margins, its frame lies on m_frame.
  void PutFrame(const QMargins& margins);
  void SetLook(const records::charts::ChartLook& look);
  void OnRead(const YieldRead& read);
  void OnLots(const QStringList& lots);
  void SendPick();
  void DrawNextChart();
  void ShowTotals(const records::Totals& totals);
  void ShowLine();
  void SendStationLot();

  QThread m_thread;
  YieldReader* m_reader = nullptr;
  QComboBox* m_lot = nullptr;
  QComboBox* m_span = nullptr;
  std::array<QLabel*, kTotals.size()> m_totals{};
  std::array<QChartView*, std::size(records::charts::kFigureCharts)> m_charts{};
  QScrollArea* m_chartsArea = nullptr;
  QLabel* m_unrecorded = nullptr;  // hidden while every counted run has its record
  QLabel* m_status = nullptr;
  QLabel* m_line = nullptr;
  std::function<QString()> m_stationLot;
  QString m_sentLot;
  records::charts::ChartLook m_look;
  QRect m_frame;
  bool m_frameFitPending = false;
  records::charts::YieldFigures m_shown;
  int m_readsShown = 0;
  // The figures being drawn, the next chart to look at, and what each chart shows now.
  records::charts::YieldFigures m_drawing;
  std::size_t m_nextChart = 0;
  bool m_drawStep = false;
  std::array<QString, std::size(records::charts::kFigureCharts)> m_chartData{};
};
