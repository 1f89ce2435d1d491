#pragma once
// One life of a station's counts and records, for the tests of what a station's end leaves behind: the layout
// over the model's counts and the records, with what a start does with them (the runs a mark left ahead of their
// count counted, the counts' runs without record handed over, the catch-up of recorded runs the counts lack) and
// what a site does at a run's end (marked before its result goes out, recorded, then counted).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "LayoutPanel.h"
#include "RecordsFixture.h"
#include "StationRecords.h"
#include "port/ini.h"
#include "qrv_test/file_size_limit.h"
#include "qrv_test/file_text.h"
#include "qrv_test/station_folder.h"
#include "qrv_test/wait.h"
#include "records/CountsCatchUp.h"

namespace counts_life {

inline constexpr char kLot[] = "LOT-9";
inline constexpr char kMachine[] = "ST-7";
inline constexpr char kConfig[] = "Ref/M/Config.ini";

inline qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

class Life {
 public:
  // `lot`: the station's lot in this life.
  explicit Life(const QString& folder, std::string lot = kLot, int sites = 1)
      : m_lot(std::move(lot)),
        m_panel(sites),
        m_records(std::in_place, folder.toStdString(), sites, [this](const QString& line) { Said(line); },
                  [this] { m_opened = true; }) {
    m_panel.Start();
    EXPECT_TRUE(m_panel.Layout().CountToldRuns(true)) << "the counts of the marks' runs are stored";
    m_panel.Layout().HandOverRecordWaits(
        [this](int site, const std::string& lot, const std::vector<std::int64_t>& starts) {
          return m_records->KeepCounted(site, starts, lot.empty() ? m_lot : lot, kMachine);
        });
    std::vector<qint64> until, lastStarts;
    for (int site = 0; site < sites; ++site) {
      until.push_back(m_panel.Layout().CountedUntil(site));
      lastStarts.push_back(m_panel.Layout().LastCountedStart(site));
    }
    m_catchUp.emplace(QDir(folder).filePath("records.sqlite"), records::CountedRuns{QStringLiteral("M"), kLot, Now()},
                      std::move(until), std::move(lastStarts), [this](int site, const records::RecordedRuns& found) {
                        EXPECT_TRUE(m_panel.Layout().AddRecordedRuns(site, static_cast<int>(found.runs),
                                                                      static_cast<int>(found.passed), found.lastEndUtcMs));
                      });
  }

  // The records open, and the recorded runs the counts lack added.
  ::testing::AssertionResult Started() {
    if (auto opened = qrv::test::WaitUntilEq([this] { return m_opened.load(); }, true); !opened) return opened;
    QString error;
    return qrv::test::WaitUntil([&] { return m_catchUp->Try(&error) == records::CountsCatchUp::Tried::Done; },
                                [](bool done) { return done; });
  }

  // A run of site A, its count stored or refused by a disk that takes nothing.
  void Run(bool countStored) {
    NextStart();
    StationRecords::RunPlace place;
    place.machineName = kMachine;
    place.model = "M";
    place.lot = m_lot;
    m_panel.Layout().CountFromNow(0);
    m_records->BeginRun(0, place);
    m_records->EndRun(0, {0, 0, true, false, "PASS", {}});
    const std::optional<records::RecordWait> wait = m_records->TakeWait(0);
    std::optional<qrv::test::FileSizeLimit> full;
    if (!countStored) {
      full.emplace(0);
      ASSERT_TRUE(full->Holds());
    }
    EXPECT_EQ(m_panel.Layout().UpdateYield(true, 0, Now(), "0", wait), countStored);
  }

  // A site's run as the station runs it: begun, marked just before its result goes out, recorded, then counted.
  struct SiteRun {
    int site = 0;
    bool pass = true;
    bool markRefused = false;  // the disk takes nothing while the run is marked
  };
  // Begins and marks the run; its start, which names it.
  qint64 Begin(const SiteRun& run) {
    const qint64 start = NextStart();
    m_panel.Layout().NoteRunStart(run.site, start);
    StationRecords::RunPlace place;
    place.machineName = kMachine;
    place.model = "M";
    place.lot = m_lot;
    place.startUtcMs = start;
    m_panel.Layout().CountFromNow(run.site);
    m_records->BeginRun(run.site, place);
    Mark(run);
    return start;
  }
  void Record(const SiteRun& run) {
    m_records->EndRun(run.site, {0, 0, run.pass, false, run.pass ? "PASS" : "FAIL", {}});
  }
  // False when the disk refused the count.
  bool Count(const SiteRun& run, bool diskFull = false) {
    std::optional<qrv::test::FileSizeLimit> full;
    if (diskFull) full.emplace(0);
    EXPECT_TRUE(!full || full->Holds());
    return m_panel.Layout().UpdateYield(run.pass, run.site, Now(), "0", m_records->TakeWait(run.site));
  }

  MainScreenLayout& Layout() { return m_panel.Layout(); }
  // The lot changes: the site's counts start again under it.
  void ChangeLot(std::string lot) {
    m_lot = std::move(lot);
    m_panel.Layout().ResetSiteCounts(0);
  }
  // The station's end: every run handed over is tried once more.
  void End() { m_records.reset(); }

  std::vector<std::string> Lines() const {
    const std::lock_guard lock(m_lock);
    return m_lines;
  }

 private:
  // A run is named by its start: the next one starts later.
  qint64 NextStart() {
    EXPECT_TRUE(qrv::test::WaitUntil([] { return Now(); }, [this](qint64 now) { return now > m_lastStart; }));
    m_lastStart = Now();
    return m_lastStart;
  }

  void Mark(const SiteRun& run) {
    std::optional<qrv::test::FileSizeLimit> full;
    if (run.markRefused) {
      full.emplace(0);
      ASSERT_TRUE(full->Holds());
    }
    std::string error;
    EXPECT_EQ(m_panel.Layout().MarkRun(run.site, run.pass, &error), !run.markRefused) << error;
    EXPECT_EQ(error.empty(), !run.markRefused) << "a mark not written says why: " << error;
  }

  void Said(const QString& line) {
    const std::lock_guard lock(m_lock);
    m_lines.push_back(line.toStdString());
  }

  std::string m_lot;
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
  std::atomic<bool> m_opened{false};
  qrv::test::Panel m_panel;
  std::optional<StationRecords> m_records;
  std::optional<records::CountsCatchUp> m_catchUp;
  qint64 m_lastStart = 0;
};

struct Figures {
  int total = 0, runs = 0, unrecorded = 0;
  bool operator==(const Figures&) const = default;
};

inline void PrintTo(const Figures& f, std::ostream* out) {
  *out << "TOTAL " << f.total << ", runs " << f.runs << ", without record " << f.unrecorded;
}

inline QString RecordsFolder(const qrv::test::StationFolder& station) {
  return QString::fromStdString(station.Path("Log/Records"));
}

// A site's count in its lot section.
inline int Count(const qrv::test::StationFolder& station, int site, const char* key) {
  return std::stoi(port::ini::ReadString(station.Path(kConfig), "LOT_COUNT_" + std::to_string(site), key, "0"));
}

inline Figures Seen(const qrv::test::StationFolder& station, int site = 0) {
  records::test::Connection c(QDir(RecordsFolder(station)).filePath("records.sqlite"));
  const auto rows = [&](const char* table) {
    return std::stoi(c.One(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE site = %2").arg(table).arg(site)));
  };
  return {Count(station, site, "TOTAL"), rows("runs"), rows("unrecorded")};
}

inline std::string ErrorLog(const qrv::test::StationFolder& station) {
  std::string text;
  const std::filesystem::path folder = station.Path("System/PlatformErrorLog");
  if (std::filesystem::is_directory(folder))
    for (const auto& file : std::filesystem::directory_iterator(folder)) text += qrv::test::ReadFile(file.path().string());
  return text;
}

inline int Occurrences(const std::string& text, const std::string& part) {
  int found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

inline constexpr char kKept[] = " runs counted before their record was written have no record (site A ";

// A start after the station's end: what the counts held goes to the records, and the records are written whole.
inline std::vector<std::string> Restart(const qrv::test::StationFolder& station, const std::string& lot = kLot,
                                        int sites = 1) {
  Life again(RecordsFolder(station), lot, sites);
  EXPECT_TRUE(again.Started());
  again.End();
  return again.Lines();
}

}  // namespace counts_life
