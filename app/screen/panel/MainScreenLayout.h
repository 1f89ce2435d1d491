#pragma once
// The site panel's screen layout: creates the per-site controls for the configured sites, places and shows
// every control of the panel by its Controller.ini [USER_INTERFACE] entry, styles the labels from the
// Controller.ini fonts, fills the information labels, and keeps the lot counts (yield rows, average times) of
// the sites in the model's Config.ini.
// Widgets are touched on the UI thread only; the count updates may come from any site's thread.
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QRV_Types.h"
#include "RecordWaits.h"
#include "ToldMarks.h"

class CFontStatic;
class CGridCtrl;
class CSiteCtrl;
class CStaticImage;
class QLabel;
class QPushButton;
class QSlider;
class QTabBar;
class QWidget;
class SiteModel;
struct YieldCounts;

class MainScreenLayout {
 public:
  // The panel's fixed controls and the lists the per-site controls go into.
  struct Controls {
    CFontStatic* infoMsg = nullptr;
    CStaticImage* logo = nullptr;
    std::vector<CStaticImage*>* resultImages = nullptr;
    QPushButton* lotButton = nullptr;
    QPushButton* startButton = nullptr;
    QTabBar* siteTab = nullptr;
    std::vector<CFontStatic*>* resultLabels = nullptr;
    QSlider* zoomSlider = nullptr;
    QLabel* zoomText = nullptr;
    CFontStatic* userMsg = nullptr;
    std::vector<CSiteCtrl*>* itemLists = nullptr;
    CFontStatic* firmwareVersion = nullptr;
    std::vector<CGridCtrl*>* yieldLists = nullptr;
    QPushButton* stopButton = nullptr;
    CFontStatic* itemVersion = nullptr;
    std::vector<CFontStatic*>* averageDll = nullptr;
    std::vector<CFontStatic*>* averageThread = nullptr;
    CGridCtrl* errorList = nullptr;
    std::vector<CFontStatic*>* timeLabels = nullptr;
  };

  void SetOwner(QWidget* owner) { m_owner = owner; }
  // UI thread: one set of per-site controls for each model (the site count), their styles and texts, then
  // PlaceControls.
  void Init(const Controls& controls, const std::vector<SiteModel*>& models);

  int GetSiteCount() const { return static_cast<int>(m_models.size()); }

  // UI thread: every control moved to its rectangle (hidden ones too).
  void PlaceControls();
  // UI thread: every control shown or hidden by its shown flag.
  void ShowControls();
  // A dragged control's rectangle, stored shown under the control's key; ids of no control are ignored.
  void SaveControlRect(int id, const QrvRect& rect);
  // The [USER_INTERFACE] key of a control id, with the site's letter for per-site ids of the configured
  // sites; empty for any other id.
  static std::string ControlKey(int id, int siteCount);

  // UI thread. The font section names the Controller.ini section the fonts are read from.
  void StyleSiteMessage(const char* section, int site);
  void ShowInformationMsg(const char* section);
  void ShowUserMsg(const char* section);
  // The firmware-version label stays empty: no version is read for it, only its style.
  void ShowFirmwareVersion(const char* section);
  void ShowItemVersion(const char* section);
  void StyleTimeCounter(const char* section);
  void StyleAverageDll(const char* section);
  void StyleAverageThread(const char* section);
  // Every site's item list from the registration files again.
  void ReloadDllLists();
  // One font entry (<name>_FONT of the section) on one label.
  static void ApplyControlFont(CFontStatic* label, const char* section, const char* name);

  // UI thread: the site's controls from its model (label text, picture, time, counts).
  void RefreshSite(int site);

  // Counts: from any thread, each update whole under one lock; sites whose counts change together share a write.
  void LoadYieldCounts();
  // The site's counts, yield and time totals of the lot start again from 0, on screen and in the file.
  void ResetSiteCounts(int site);
  // Counts the run and adds its time to the lot's time totals, both in one write. False when the counts could not be
  // stored (a full disk): they count on in memory. `wait`: the run's record had not committed, and the counts keep
  // its start until it has.
  [[nodiscard]] bool UpdateYield(bool pass, int site, std::int64_t endUtcMs, const std::string& elapsedMs,
                                 const std::optional<records::RecordWait>& wait = std::nullopt);
  // Adds runs the records hold that ended after the last run the site's counts took, up to `lastEndUtcMs`.
  [[nodiscard]] bool AddRecordedRuns(int site, int runs, int passed, std::int64_t lastEndUtcMs);
  // When the last run the site's counts took ended; 0 when the counts do not say.
  std::int64_t CountedUntil(int site);
  // Counts that do not say it yet take every run that ends from now on; stored before the site's run is recorded.
  void CountFromNow(int site);
  // Stores every site's counts as they stand, the runs that a failed store missed among them.
  [[nodiscard]] bool StoreAllCounts();
  // Gives `keep` the runs each site's counts hold as counted before their record was written, as loaded, a lot at a
  // time (an empty lot: the counts' own), and waits for the flags it returns (one a start, in order) before they
  // leave the counts.
  using KeepWaits = std::function<std::vector<records::RecordWait>(int site, const std::string& lot,
                                                                   const std::vector<std::int64_t>& starts)>;
  void HandOverRecordWaits(const KeepWaits& keep);

  // The run a site reports is marked before its result goes out (ToldMarks.h), by the start noted here, and the
  // counts name the start of the last run they took (LAST_COUNTED_START_MS, in the count's own write): its mark
  // leaves once that write is stored, and one a station's end left behind that write is known as counted.
  void NoteRunStart(int site, std::int64_t startUtcMs);
  // False, with the reason, when the mark is not on the disk: the result goes out all the same.
  [[nodiscard]] bool MarkRun(int site, bool pass, std::string* error);
  // The model's folder, beside its Config.ini.
  static std::string MarksFolder();
  std::string MarkFile(int site) const;
  [[nodiscard]] bool MarksTakeWrites();
  // At a start, before the records' catch-up: each run a mark left that the counts lack is counted, said once, and
  // with `keepWithoutRecord` kept as counted before its record, so that the records keep it as a run without record
  // unless they have it. False when the counts could not be stored: the marks stay until they are.
  [[nodiscard]] bool CountToldRuns(bool keepWithoutRecord);
  // The start of the last run the site's counts took; 0 when they do not say.
  std::int64_t LastCountedStart(int site);
  void LoadErrorList(bool clear);
  // UI thread.
  void DeleteYieldLists();

  // The percentage in five characters, cut and never rounded ("66.66%", "0.500%", "100%"); "0%" without runs.
  static std::string FormatYield(int pass, int total);

 private:
  struct SiteTimes {
    std::int64_t itemTotalMs = 0;
    std::int64_t threadTotalMs = 0;
  };
  struct Placed {
    QWidget* control;
    std::string key;
  };

  std::vector<Placed> AllControls() const;
  void CreateSiteItemLists();
  void CreateTestStatePictures();
  void CreateSiteMessages(const char* section);
  void CreateYieldLists();
  static void FitRowUnderHeader(CGridCtrl& list, int height);
  void InitZoomSlider();
  void CreateSiteLabels(std::vector<CFontStatic*>* list, int firstId);
  void CreateTimeCounters(const char* section);
  void StyleSiteLabels(std::vector<CFontStatic*>* list, const char* keyFormat, const char* section);
  // The site's whole lot section as it stands, less the waits whose record has committed since; under m_statsLock.
  std::vector<std::pair<std::string, std::string>> CountsSection(int site);
  // Under m_statsLock: the site's section is to go in the next counts write; the number of this change.
  std::uint64_t NoteUnstored(int site);
  // Returns once a counts write that began after `change` has ended, with its result.
  bool StoreChanges(std::uint64_t change);
  std::string ShownYield(int site, const YieldCounts& counts);
  void ShowAverages(int site);
  // Under m_statsLock; said once when the site keeps its most.
  void KeepRecordWait(int site, const records::RecordWait& wait);
  // Under m_statsLock: the mark's run is added to the counts.
  std::uint64_t CountToldRun(int site, const ToldRun& run, bool keepWithoutRecord);
  // What a start does with a site's mark: the number of the counts' change when it counted the run.
  std::optional<std::uint64_t> TakeToldMark(const std::string& folder, int site, const ToldMarks::Found& found,
                                            bool keepWithoutRecord);

  QWidget* m_owner = nullptr;
  Controls m_controls;
  std::vector<SiteModel*> m_models;
  std::mutex m_statsLock;
  std::array<SiteTimes, kMaxSites> m_times{};
  std::array<std::int64_t, kMaxSites> m_countedUntil{};
  std::array<RecordWaits, kMaxSites> m_recordWaits{};  // under m_statsLock
  std::array<std::int64_t, kMaxSites> m_runStart{};          // under m_statsLock: the run under way's
  std::array<std::int64_t, kMaxSites> m_lastCountedStart{};  // under m_statsLock
  ToldMarks m_told;
  // One counts write at a time, taken before m_statsLock. The sites whose counts change while one writes go
  // together in the next, so sites ending at once wait for two file replacements, not one after another each.
  std::mutex m_storeLock;
  std::uint64_t m_changes = 0;               // under m_statsLock: the changes noted so far
  std::array<bool, kMaxSites> m_unstored{};  // under m_statsLock: sites with a change no write has stored
  std::uint64_t m_storedChanges = 0;         // under m_storeLock: the changes the last write began after
  bool m_lastStoreOk = true;                 // under m_storeLock: whether that write was stored
  // The Yield text the file held at the build, shown until the site's next test or the lot's reset; empty:
  // the text follows the counts.
  std::array<std::string, kMaxSites> m_loadedYield{};
};
