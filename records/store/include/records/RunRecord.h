#pragma once
// One counted run as the station hands it to the store: what the runs and run_items rows hold.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace records {

struct ItemRecord {
  int idx = 0;
  QString item, library;
  qint64 code = 0;
  QString result, message;
  int attempts = 0;
  qint64 timeMs = 0;
};

struct RunRecord {
  QString lineName, machineName, hostName, version, model, lot;
  int site = 0;
  QString siteLetter;
  int board = 0, para = 0;
  QString source;  // handler, start, keypad, single, export
  std::optional<int> server, port;  // a handler's start only
  std::optional<QByteArray> barcode;  // BCD exactly as sent; none for a start without one
  QString startFields;  // JSON object of the start's fields as text
  qint64 startUtcMs = 0, endUtcMs = 0, runMs = 0;
  qint64 resultCode = 0;
  std::optional<qint64> handlerCode;  // none: no result of the run reached the handler
  QString message;
  bool passed = false, stopped = false;
  std::optional<qint64> dualPair;
  std::vector<ItemRecord> items;
};

// A counted run whose record could not be kept: what says where the gap is.
struct UnrecordedRun {
  int site = 0;
  qint64 startUtcMs = 0;
  QString siteLetter, lot, machineName;
};

}  // namespace records
