#pragma once
// The yield charts as Qt Charts views, built the same for the Yield window and for the report: yield per site
// or board, the Pareto of failures, the yield per hour and the spread of the run times.
#include <QChart>
#include <QString>

#include <memory>
#include <vector>

#include "records/Query.h"
#include "records/charts/YieldFigures.h"

namespace records::charts {

// How large the text is: the window is read from two metres, the report on paper.
struct ChartLook {
  int titlePointSize = 16;
  int labelPointSize = 13;
  bool operator==(const ChartLook&) const = default;
};

// A Pareto of failures: the rows with failures, most first (ties by key), and what share of all failures the
// bars up to each one hold. Beyond kParetoBars the rest goes into one last bar, "others".
inline constexpr std::size_t kParetoBars = 10;
struct ParetoBar {
  QString key;
  qint64 failed = 0;
  double cumulativeShare = 0;  // 0 to 1
};
std::vector<ParetoBar> ParetoOrder(const std::vector<YieldRow>& rows);
// A Pareto bar's text: "I2: 6  (Σ 60 %)", Σ the share of all failures the bars down to it hold.
QString ParetoLabel(const ParetoBar& bar);

// Yield bars, one a row for each key in their order from the top, each labelled with its yield; the key's axis
// text carries its passed and tested counts.
std::unique_ptr<QChart> YieldBarChart(const QString& title, const std::vector<YieldRow>& rows, const ChartLook& look);
// Failure bars in falling order from the top, each with its key, count and the cumulative share down to it;
// `runs`, the span's runs, tells a span without a run from one without a failure.
std::unique_ptr<QChart> ParetoChart(const QString& title, const std::vector<YieldRow>& rows, qint64 runs,
                                    const ChartLook& look);
// The yield of each hour as a line over time: each hour at its own place (hours without runs leave a gap),
// the axis naming every few hours with their date, in UTC as the hours are told.
std::unique_ptr<QChart> HourlyYieldChart(const std::vector<YieldRow>& hours, const ChartLook& look);
// A box a site: least, quartiles, median and most of its run times, in seconds.
std::unique_ptr<QChart> RunTimeChart(const std::vector<TimeSpread>& spreads, const ChartLook& look);

// The window's and the report's charts, in the order both show them: yield per site and per board, the Pareto
// of failing items and of error codes, the yield per hour and the test time per site.
enum class FigureChart { Site, Board, Item, Code, Hour, RunTime };
inline constexpr FigureChart kFigureCharts[] = {FigureChart::Site, FigureChart::Board, FigureChart::Item,
                                                FigureChart::Code, FigureChart::Hour,  FigureChart::RunTime};
std::unique_ptr<QChart> MakeChart(FigureChart which, const YieldFigures& figures, const ChartLook& look);
// Everything MakeChart draws of the figures, as text: equal texts draw the same chart, so a window redraws only
// the charts whose text changed.
QString ChartData(FigureChart which, const YieldFigures& figures);

// The axis text of a row of yield bars: "A  230/238" (passed of all runs, as the yield takes them).
QString BarCategory(const YieldRow& row);

}  // namespace records::charts
