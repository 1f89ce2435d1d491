#pragma once
// The forwarder's thread: both connections live and die on it.
#include <QSqlDatabase>
#include <QString>

#include "LineLink.h"
#include "StationSide.h"
#include "records/LineConnInfo.h"
#include "records/LineForwarder.h"

namespace records {

class LineForwarder::Worker {
 public:
  Worker(const LineForwarderOptions& options, std::shared_ptr<Shared> shared, LineConnInfo line, QString tag);
  void Run();

 private:
  enum class Step { Busy, Idle, Failed, End };

  Step Once();
  Step OpenStationSide();
  bool OpenLineSide();
  void CloseStationSide();
  void CloseLineSide();
  void CloseAll();
  Step Forward();
  std::optional<Batch> NextBatch(QString* error);
  void SayOtherContent(const Batch& batch, const std::vector<qint64>& runs);
  void Failed(const QString& error);
  void Working(qint64 waiting);
  bool Stopping() const;
  void Wait(std::chrono::milliseconds period) const;

  const LineForwarderOptions& m_options;
  std::shared_ptr<Shared> m_shared;
  const LineConnInfo m_line;
  const QString m_stationName;
  QSqlDatabase m_stationDb;
  LineLink m_link;
  quint64 m_fileIdentity = 0;  // the file the station connection reads
  qint64 m_upto = 0;           // every run of the file up to here is on the server
  bool m_lineReady = false;    // connected, schema at this build's version
  bool m_outageSaid = false;
  // The batch after the one the server works on, read meanwhile; it holds only while m_upto is its start.
  std::optional<Batch> m_next;
  qint64 m_nextAfter = -1;
};

}  // namespace records
