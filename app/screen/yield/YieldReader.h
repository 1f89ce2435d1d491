#pragma once
// The Yield window's reader: lives on a thread of its own with a connection of its own to the station's
// records file, so neither the sites nor the UI thread ever wait on a query. It looks at the newest run's
// number every second and, when a run has ended or the pick has changed, adds the runs written since its last
// read to the figures it keeps (a span of the last hours also drops the runs that left it); each result goes to
// the window as a queued call.
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "YieldPick.h"
#include "records/charts/FigureTally.h"
#include "records/charts/YieldFigures.h"

struct YieldRead {
  bool ok = false;
  QString error;  // when not ok: why, in words for the status line
  QString currentLot;
  records::charts::YieldFigures figures;
};

class YieldReader : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPollMs = 1000;
  struct Sinks {
    std::function<void(const YieldRead&)> figures;
    std::function<void(const QStringList&)> lots;
  };

  // `receiver` is the object whose thread the sinks run on; a result for a receiver already gone is dropped.
  YieldReader(QString file, QObject* receiver, Sinks sinks);
  ~YieldReader() override;

  // Called on the reader's thread (queued): start looking, and a new pick.
  void Start();
  void SetPick(const YieldPick& pick);
  // The station's lot, the current lot from its change on, before any run of it has ended; empty: the lot of
  // the newest run.
  void SetStationLot(const QString& lot);

 private:
  bool Opened();
  bool SaidCarry();
  void SendError(const QString& error);
  void Poll();
  void Read();
  void SendLots();

  QString m_file;
  QString m_connection;
  QObject* m_receiver;
  Sinks m_sinks;
  QTimer* m_timer = nullptr;
  YieldPick m_pick;
  quint64 m_identity = 0;  // the file the connection reads
  bool m_checkAsked = false;
  records::charts::FigureTally m_tally;
  qint64 m_seenRunNo = -1;
  QString m_stationLot;
  QString m_seenLot;  // the newest run's: a lot new to the records joins the list
  bool m_lotsSent = false;
};
