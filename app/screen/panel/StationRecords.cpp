/*
 * Keeps, for each site under one mutex, where its next start came from and what its run logged,
 * and hands each finished run to the recorder. A handler's fields are noted by server. A start
 * that carries identity then moves them either into the site's pending origin (unnumbered) or into
 * a queue keyed by server and link number. ForgetStart and NoteKeypadStart change those notes
 * before a run takes one. BeginRun takes the matching origin and fills the run record, NoteItem
 * and NoteLogEnd add to it, and EndRun merges the final rows and passes the record to the recorder
 * outside the lock. A run that did not commit leaves a wait for TakeWait.
 */
#include "StationRecords.h"

#include <QDateTime>
#include <QHostInfo>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "ProtocolFunctionTable.h"
#include "StartFields.h"
#include "Util.h"
#include "records/Recorder.h"

namespace {

// More rows than any item list holds: an odd row index is not kept.
constexpr int kMaxRecordedRows = 4096;

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// code and tact go through atoll: a text that is not a number gives 0, and a text with leading
// digits keeps them, so "12ms" gives 12.
records::ItemRecord ItemOf(int row, int attempts, const ItemRow& item) {
  records::ItemRecord record;
  record.idx = row;
  record.item = Q(item.item);
  record.library = Q(item.dllName);
  record.code = std::atoll(item.code.c_str());
  record.result = Q(item.result);
  record.message = Q(item.errorMsg);
  record.attempts = attempts;
  record.timeMs = std::atoll(item.tact.c_str());
  return record;
}

}  // namespace

// A negative site count gives no sites, so every Valid check fails. The pair counter starts at the
// construction time in milliseconds rather than at 0.
StationRecords::StationRecords(const std::string& folder, int sites, std::function<void(const QString&)> report,
                               std::function<void()> opened)
    : m_sites(static_cast<size_t>(std::max(sites, 0))),
      m_dualPairs(QDateTime::currentMSecsSinceEpoch()),
      m_recorder(std::make_unique<records::Recorder>(Q(folder), std::move(report), records::kRetryMs,
                                                     std::move(opened))) {}

// Defined here, where records::Recorder is a complete type, because the header only declares it
// and the unique_ptr's deleter needs the full type.
StationRecords::~StationRecords() = default;

// Only the exact environment text "0" turns records off; any other value, or none, falls through
// to the ini, which counts as on when the key is missing (default 1).
bool StationRecords::Enabled(const std::string& stationConfig) {
  if (qEnvironmentVariable("QRV_RECORDS") == QLatin1String("0")) return false;
  return ReadIniInt("RECORDS", "ENABLE", 1, stationConfig) != 0;
}

// Kept by server: two handlers may start one site at once, each its own start.
void StationRecords::NoteHandlerFields(int site, int server, std::string_view data) {
  // Parsed before taking the lock, so the JSON work does not hold up calls for other sites.
  const StartFields start = ParseStartFields(data);
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  // The server and port stay unset here; NoteIdentityStart adds them when a start takes this note.
  Origin origin;
  origin.source = QStringLiteral("handler");
  origin.barcode = start.barcode;
  origin.fields = start.json;
  // Both sites of a dual start name the left one; the left site's note comes first and makes the pair.
  if (start.dual && Valid(start.dualLeft)) {
    // Only the left site's own note makes a new number. The right site reads the number last made
    // on the left site for this server, and operator[] inserts 0 for a server that has none yet.
    // Example: with the counter at 1000, left site 0 from server 2 stores 1001, and site 1 from
    // server 2 naming left 0 then takes 1001.
    Site& left = m_sites[static_cast<size_t>(start.dualLeft)];
    if (site == start.dualLeft) left.dualPairs[server] = ++m_dualPairs;
    origin.dualPair = left.dualPairs[server];
  }
  // Replaces any note from the same server that no start has taken yet.
  m_sites[static_cast<size_t>(site)].handlerFields[server] = origin;
}

// Without handler fields from this server, the origin counts as an exported call and its port
// stays unset. With them, the fields are used up, so a later start from that server without new
// fields counts as an export.
void StationRecords::NoteIdentityStart(int site, int server, std::optional<int> port, std::uint64_t linkStart) {
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  Site& state = m_sites[static_cast<size_t>(site)];
  Origin origin;
  origin.source = QStringLiteral("export");
  if (const auto fields = state.handlerFields.find(server); fields != state.handlerFields.end()) {
    origin = fields->second;
    origin.port = port;
    state.handlerFields.erase(fields);
  }
  origin.server = server;
  // An unnumbered start overwrites any earlier pending origin, so only the last one before the run
  // counts.
  if (linkStart == 0) {
    state.pending = origin;
    return;
  }
  // Once a ninth note is queued, the oldest is dropped.
  state.numbered.push_back({server, linkStart, origin});
  if (state.numbered.size() > kMaxNumberedNotes) state.numbered.pop_front();
}

// Removes every queued note with this server and link number, duplicates included.
void StationRecords::ForgetStart(int site, int server, std::uint64_t linkStart) {
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  std::erase_if(m_sites[static_cast<size_t>(site)].numbered, [&](const NumberedOrigin& noted) {
    return noted.server == server && noted.linkStart == linkStart;
  });
}

// A numbered start's run takes that start's note; any other takes the site's last unnumbered one, or none.
void StationRecords::TakeOrigin(Site& site, const RunPlace& place) {
  // The pending origin is reset to a default one (source "start"), so a second unnumbered run with
  // no new note is recorded as "start".
  if (place.linkStart == 0) {
    site.current = std::exchange(site.pending, Origin{});
    return;
  }
  // The first note matching both server and link number is used and then removed; with no match
  // the run gets a default origin.
  const auto noted = std::find_if(site.numbered.begin(), site.numbered.end(), [&](const NumberedOrigin& note) {
    return note.server == place.server && note.linkStart == place.linkStart;
  });
  site.current = noted == site.numbered.end() ? Origin{} : std::move(noted->origin);
  if (noted != site.numbered.end()) site.numbered.erase(noted);
}

// Only the pending origin is replaced; numbered notes already queued stay for their own runs.
void StationRecords::NoteKeypadStart(int site) {
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  m_sites[static_cast<size_t>(site)].pending = Origin{};
  m_sites[static_cast<size_t>(site)].pending.source = QStringLiteral("keypad");
}

void StationRecords::BeginRun(int site, const RunPlace& place) {
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  Site& state = m_sites[static_cast<size_t>(site)];
  // A start without identity leaves no note: the operator's Start, the site's own Start, the repeat.
  TakeOrigin(state, place);
  // Rows noted for an earlier run are cleared, so they cannot merge into this one at EndRun.
  state.items.clear();
  records::RunRecord& run = state.run;
  run = records::RunRecord{};
  run.lineName = Q(place.lineName);
  run.machineName = Q(place.machineName);
  run.hostName = QHostInfo::localHostName();
  run.version = Q(place.version);
  run.model = Q(place.model);
  run.lot = Q(place.lot);
  run.site = site;
  // The letter counts up from 'A': site 0 gives "A", site 2 gives "C".
  run.siteLetter = QString(QChar('A' + site));
  run.board = place.usb;
  run.para = place.para;
  run.source = state.current.source;
  run.server = state.current.server;
  run.port = state.current.port;
  run.barcode = state.current.barcode;
  run.startFields = state.current.fields;
  run.dualPair = state.current.dualPair;
  run.startUtcMs = place.startUtcMs != 0 ? place.startUtcMs : QDateTime::currentMSecsSinceEpoch();
}

// The row range is checked before the lock is taken. A row past the end grows the list with empty
// slots; row 5 on an empty list makes six slots, with 0 to 4 empty. A second note of the same row
// replaces the first.
void StationRecords::NoteItem(int site, int row, int attempts, const ItemRow& item) {
  if (row < 0 || row >= kMaxRecordedRows) return;
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  auto& items = m_sites[static_cast<size_t>(site)].items;
  if (static_cast<int>(items.size()) <= row) items.resize(static_cast<size_t>(row) + 1);
  items[static_cast<size_t>(row)] = ItemOf(row, attempts, item);
}

void StationRecords::NoteLogEnd(int site, int para, const std::string& barcode) {
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return;
  records::RunRecord& run = m_sites[static_cast<size_t>(site)].run;
  run.para = para;
  // The log's barcode is used only when the start gave none and the log has one.
  if (!run.barcode && !barcode.empty()) run.barcode = QByteArray::fromStdString(barcode);
}

// A row the run reached but did not log (the one a stop cut short) is kept as the run left it.
void StationRecords::AddItems(Site& site, const std::vector<ItemRow>& rows) {
  // Rows past 4096 are dropped. A row already noted keeps its code, attempts and time and takes
  // only the final result; a row never noted is added with one attempt unless it is still in the
  // ready state. Every filled slot then goes into run.items in row order, including noted rows
  // beyond rows.size().
  const int count = std::min(static_cast<int>(rows.size()), kMaxRecordedRows);
  if (static_cast<int>(site.items.size()) < count) site.items.resize(static_cast<size_t>(count));
  for (int row = 0; row < count; ++row) {
    auto& item = site.items[static_cast<size_t>(row)];
    if (item) {
      item->result = Q(rows[static_cast<size_t>(row)].result);
    } else if (rows[static_cast<size_t>(row)].result != RowStateText(kRowReady)) {
      item = ItemOf(row, 1, rows[static_cast<size_t>(row)]);
    }
  }
  for (const auto& item : site.items)
    if (item) site.run.items.push_back(*item);
}

// The run is moved out and the site reset under the lock; the recorder is then called without it,
// so other sites' calls do not wait on the write.
void StationRecords::EndRun(int site, const RunEnd& end) {
  records::RunRecord run;
  {
    const std::lock_guard lock(m_lock);
    if (!Valid(site)) return;
    Site& state = m_sites[static_cast<size_t>(site)];
    AddItems(state, end.rows);
    run = std::move(state.run);
    state.run = records::RunRecord{};
    state.items.clear();
  }
  run.endUtcMs = end.endUtcMs != 0 ? end.endUtcMs : QDateTime::currentMSecsSinceEpoch();
  run.runMs = run.endUtcMs - run.startUtcMs;
  // The handler code is mapped only when a result reached the handler; otherwise handlerCode keeps
  // its default.
  if (end.handlerCode) run.handlerCode = prototable::HandlerResult(*end.handlerCode);
  run.resultCode = end.siteCode;
  // The station's own code is the first failing item's, before the model's table maps it for the handler.
  if (!end.stopped)
    for (const records::ItemRecord& item : run.items)
      if (item.code != 0) {
        run.resultCode = item.code;
        break;
      }
  run.message = Q(end.message);
  run.passed = end.pass;
  run.stopped = end.stopped;
  // Start and lot are copied before the run is moved into Record, because the wait needs them
  // afterwards.
  const qint64 start = run.startUtcMs;
  const QString lot = run.lot;
  records::CommitFlag committed;
  const bool recorded = m_recorder->Record(std::move(run), &committed);
  // m_sites is sized only in the constructor, so the index checked earlier still holds. Any older
  // wait is dropped, and a new one is kept only when the record did not commit.
  const std::lock_guard lock(m_lock);
  std::optional<records::RecordWait>& wait = m_sites[static_cast<size_t>(site)].wait;
  wait.reset();
  if (!recorded) wait = records::RecordWait{start, committed, lot};
}

std::optional<records::RecordWait> StationRecords::TakeWait(int site) {
  const std::lock_guard lock(m_lock);
  if (!Valid(site)) return std::nullopt;
  // exchange leaves nullopt behind, so a second call returns nothing.
  return std::exchange(m_sites[static_cast<size_t>(site)].wait, std::nullopt);
}

// Takes no lock and touches no site state; it goes only through the recorder.
std::vector<records::RecordWait> StationRecords::KeepCounted(int site, const std::vector<std::int64_t>& starts,
                                                            const std::string& lot, const std::string& machineName) {
  std::vector<records::UnrecordedRun> runs;
  for (const std::int64_t start : starts)
    runs.push_back(records::UnrecordedRun{site, start, QString(QChar('A' + site)), Q(lot), Q(machineName)});
  const std::vector<records::CommitFlag> flags = m_recorder->Keep(runs);
  std::vector<records::RecordWait> waits;
  // Flags are paired with starts by index; if Keep returns fewer flags than starts, the later
  // starts get no wait.
  for (std::size_t i = 0; i < starts.size() && i < flags.size(); ++i) waits.push_back({starts[i], flags[i], Q(lot)});
  return waits;
}

QString StationRecords::Problem() const { return m_recorder->Problem(); }
