#include "YieldReader.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

#include <utility>

#include "port/hand_off.h"
#include "records/CarryUnderWay.h"
#include "records/CheckRequest.h"
#include "records/Connections.h"
#include "records/FileIdentity.h"
#include "records/charts/LotList.h"

YieldReader::YieldReader(QString file, QObject* receiver, Sinks sinks)
    : m_file(std::move(file)),
      m_connection(QStringLiteral("yield-window-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_receiver(receiver),
      m_sinks(std::move(sinks)) {}

YieldReader::~YieldReader() {
  if (!records::HasConnection(m_connection)) return;
  records::FindConnection(m_connection).close();
  records::RemoveConnection(m_connection);
}

void YieldReader::Start() {
  m_timer = new QTimer(this);
  m_timer->setInterval(kPollMs);
  connect(m_timer, &QTimer::timeout, this, &YieldReader::Poll);
  m_timer->start();
  Poll();
}

void YieldReader::SetPick(const YieldPick& pick) {
  m_pick = pick;
  Read();
}

void YieldReader::SetStationLot(const QString& lot) {
  if (lot == m_stationLot) return;
  m_stationLot = lot;
  if (m_timer != nullptr) Read();  // whatever the pick, "Current lot" names the new lot
}

// Read-only: the window never makes the station's file, and a file not made yet is looked for again later. A
// damaged file the station moved aside leaves a new one at the path, which the window reads from then on.
bool YieldReader::Opened() {
  const quint64 identity = records::FileIdentity(m_file);
  const bool open = records::HasConnection(m_connection) && records::FindConnection(m_connection).isOpen();
  if (open && identity == m_identity) return true;
  if (open) {
    records::FindConnection(m_connection).close();
    m_seenRunNo = -1;
    m_lotsSent = false;
    m_tally = records::charts::FigureTally();  // the new file holds only what could be carried
  }
  if (identity == 0) return false;
  QSqlDatabase db = records::HasConnection(m_connection)
                        ? records::FindConnection(m_connection)
                        : records::AddConnection(QStringLiteral("QSQLITE"), m_connection);
  m_identity = identity;
  db.setDatabaseName(m_file);
  db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
  return db.open();
}

// Until a carry under way takes the path, whatever is there is not the station's records: the carry is said
// instead of what a read of it would meet.
bool YieldReader::SaidCarry() {
  const QString carrying = records::CarryUnderWay(m_file);
  if (carrying.isEmpty()) return false;
  SendError(carrying);
  return true;
}

void YieldReader::SendError(const QString& error) {
  YieldRead read;
  read.error = error;
  port::QueueCall(m_receiver, [sink = m_sinks.figures, read] { sink(read); });
}

void YieldReader::Poll() {
  if (SaidCarry()) return;
  if (!Opened()) {
    SendError(QStringLiteral("No records yet: ") + m_file);
    return;
  }
  const qint64 last = records::Query(records::FindConnection(m_connection)).LastRunNo();
  // A span of the last hours moves with the clock: at every look, the runs that left it leave its figures.
  if (last != m_seenRunNo || m_pick.lastSeconds > 0 || !m_lotsSent) Read();
}

void YieldReader::Read() {
  if (SaidCarry() || !Opened()) return;
  QSqlDatabase db = records::FindConnection(m_connection);
  YieldRead read;
  const QString newestLot = records::Query(db).CurrentLot();
  read.currentLot = m_stationLot.isEmpty() ? newestLot : m_stationLot;
  const records::Span span = m_pick.SpanAt(read.currentLot, QDateTime::currentMSecsSinceEpoch());
  std::optional<records::charts::YieldFigures> figures = m_tally.Read(db, span, &read.error);
  read.ok = figures.has_value();
  // A read that fails may be the first sign of damage: the station checks its file, once a failing spell.
  if (!read.ok && !std::exchange(m_checkAsked, true)) records::AskCheck(m_file);
  if (read.ok) m_checkAsked = false;
  if (figures) {
    read.figures = std::move(*figures);
    m_seenRunNo = read.figures.lastRunNo;
  }
  if (!m_lotsSent || newestLot != m_seenLot) SendLots();
  m_seenLot = newestLot;
  port::QueueCall(m_receiver, [sink = m_sinks.figures, read] { sink(read); });
}

void YieldReader::SendLots() {
  QString error;
  std::optional<QStringList> lots = records::charts::LotList(records::FindConnection(m_connection), &error);
  if (!lots) return;
  m_lotsSent = true;
  port::QueueCall(m_receiver, [sink = m_sinks.lots, lots = *lots] { sink(lots); });
}
