#pragma once
// The forwarder's thread: both connections live and die on it.
#include <QSet>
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
  // How a failure stands for the engineer: the server not reached (or the station's file failing), a statement
  // left unanswered, or the station's runs refused for want of a right.
  enum class Failure { Other, Unanswered, Refused };

  Step Once();
  Step OpenStationSide();
  bool OpenLineSide();
  void CloseStationSide();
  void CloseLineSide();
  void CloseAll();
  Step Forward();
  Step PassOver(const NextRuns& next);
  std::optional<Step> ForwardUnrecorded();
  Step SendUnrecorded(const UnrecordedBatch& batch);
  void SaySharedIds(const QString& shared);
  Step AwaitRunHere(const NextRuns& next);
  Step Send(const Batch& batch);
  Step LineFailed(const QString& error, Failure kind = Failure::Other);
  Step Refused(const Batch& batch, const QString& error);
  std::optional<bool> Owned(const QString& fileId, QString* error);
  std::optional<Step> StationIdsHeld(const QStringList& ids);
  std::optional<Batch> NextBatch(QString* error);
  Step TakeNewId(const Batch& batch, qint64 from, const QString& why);
  void Failed(const QString& error, Failure kind = Failure::Other);
  void Working(qint64 waiting);
  void WhileWaiting();
  qint64 Waiting();
  bool Stopping() const;
  void Wait(std::chrono::milliseconds period) const;
  void Pause(std::chrono::milliseconds period);

  const LineForwarderOptions& m_options;
  std::shared_ptr<Shared> m_shared;
  const LineConnInfo m_line;
  const QString m_stationName;
  const QString m_home;  // where the station's file is: FileHome of its folder
  QSqlDatabase m_stationDb;
  LineLink m_link;
  quint64 m_fileIdentity = 0;  // the file the station connection reads
  qint64 m_upto = 0;           // every run of the file up to here is on the server
  qint64 m_unrecordedUpto = 0;  // and every run without record up to this row of them
  bool m_lineReady = false;    // connected, schema at this build's version
  QSet<QString> m_causesSaid;  // of the current outage, each said once
  bool m_awaitSaid = false;    // that runs made elsewhere wait for a run made here
  QSet<QString> m_sharedSaid;  // station ids with their machine names, each said once
  QString m_ownedId;           // a file id the line's connection holds
  QSet<QString> m_ownedStations;  // station ids the line's connection holds
  // The batch after the one the server works on, read meanwhile; it holds only while m_upto is its start.
  std::optional<Batch> m_next;
  qint64 m_nextAfter = -1;
  // The last count of waiting runs, kept while neither the file nor m_upto changed: a long outage's backlog is
  // not read again at every tick.
  struct WaitingCount {
    qint64 version = -1, upto = -1, count = -1;
  } m_waiting;
};

}  // namespace records
