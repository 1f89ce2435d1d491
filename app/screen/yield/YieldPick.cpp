/*
 * Turns the pick into a span: the lot by kind, and a start lastSeconds before now.
 */
#include "YieldPick.h"

records::Span YieldPick::SpanAt(const QString& currentLot, qint64 nowUtcMs) const {
  records::Span span;
  if (lot == Lot::Current) span.lot = currentLot;
  if (lot == Lot::Named) span.lot = lotName;
  if (lastSeconds > 0) span.sinceUtcMs = nowUtcMs - lastSeconds * 1000;
  return span;
}
