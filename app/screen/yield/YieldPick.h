#pragma once
// What the engineer asked the Yield window to show: which lot and how far back.
#include <QString>

#include "records/Query.h"

struct YieldPick {
  enum class Lot { Current, Named, All };
  Lot lot = Lot::Current;
  QString lotName;       // for Lot::Named
  qint64 lastSeconds = 0;  // 0: the whole lot (or every run), else the runs started this long before now

  // The span to read: the current lot is the newest run's, taken when the figures are read.
  records::Span SpanAt(const QString& currentLot, qint64 nowUtcMs) const;
  bool operator==(const YieldPick&) const = default;
};
