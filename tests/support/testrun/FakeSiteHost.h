#pragma once
// A headless site panel for the loop tests: item rows with their retry counts, every screen operation and
// report recorded, and a wait for the end of a site's runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <string>
#include <vector>

#include "ErrorList.h"
#include "SiteRunHost.h"

struct Report {
  int site;
  int code;
  std::string label;
};

class FakeSiteHost : public SiteRunHost {
 public:
  explicit FakeSiteHost(std::string errorCodePath) : m_errorCodePath(std::move(errorCodePath)) {}

  // Registration of a site: one row per DLL, with its retry count.
  void Register(int site, std::vector<std::pair<std::string, int>> dllsAndRetries) {
    std::lock_guard lock(m_lock);
    m_registration[site] = std::move(dllsAndRetries);
  }
  void SetModel(int site, SiteModel* model) { m_models[site] = model; }

  std::atomic<bool> allLoaded{true};
  std::atomic<bool> systemVersionOk{true};
  std::atomic<bool> logDirectoriesOk{true};
  std::atomic<bool> overrideStart{false};
  std::atomic<bool> finishAfterPass{false};
  std::atomic<bool> sendResultFirst{false};
  std::atomic<bool> homeRequest{false};
  std::string listLogFolder;

  bool AllItemsLoaded() override { return allLoaded; }
  bool OverrideStart() override { return overrideStart; }
  bool TakeHomeRequest() override { return homeRequest.exchange(false); }
  bool FinishAfterPass() override { return finishAfterPass; }
  bool SendResultFirst() override { return sendResultFirst; }
  std::string ListLogFolder() override { return listLogFolder; }
  std::string ErrorCodePath() override { return m_errorCodePath; }
  bool CheckSystemVersion(int) override { return systemVersionOk; }
  bool CheckLogDirectories() override { return logDirectoriesOk; }
  std::string RecordWriteFailure() override {
    std::lock_guard lock(m_lock);
    return m_recordWriteFailure;
  }
  // What RecordWriteFailure answers from now on; "" for records that are written.
  void SetRecordWriteFailure(std::string failure) {
    std::lock_guard lock(m_lock);
    m_recordWriteFailure = std::move(failure);
  }
  // Runs on the site's thread before each row's item, with how many rows the site has started; null for none.
  std::function<void(int site, int itemsStarted)> beforeItem;
  void CheckDeviceInit(int site) override {
    int started = 0;
    {
      std::lock_guard lock(m_lock);
      started = ++m_itemsStarted[site];
    }
    if (beforeItem) beforeItem(site, started);
  }
  void SetProtocolErrorMsg(const std::string&) override {}
  void ShowSiteView(int) override {}

  std::vector<ItemRow> LoadSiteItems(int site) override {
    std::lock_guard lock(m_lock);
    std::vector<ItemRow> rows;
    const auto& entries = m_registration[site];
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ItemRow row;
      row.item = "Item" + std::to_string(i);
      row.dllName = entries[i].first;
      row.retry = entries[i].second;
      rows.push_back(row);
    }
    return rows;
  }

  // Runs on the site's thread when its run begins, before the run clears the stop flags; null for none.
  std::function<void(int site)> beforeRun;
  void BeginLotRun(int site) override {
    Record(site, "lot begin");
    if (beforeRun) beforeRun(site);
  }
  // With the site's count of runs when the lot run ends.
  void EndLotRun(int site) override {
    Record(site, "lot end " + std::to_string(m_models.count(site) ? m_models[site]->Counts().total : -1));
  }
  void ClearLog(int) override {}
  void SetLogBody(int site, int row, int attempts, const ItemRow& item) override {
    Record(site, "body " + std::to_string(row) + " " + item.result + " " + item.code + " x" +
                     std::to_string(attempts));
  }
  void SetLogEnd(int site, const TestLogEnd& end) override {
    Record(site, "end " + std::to_string(end.resultCode) + " " + end.label + (end.pass ? " PASS" : " FAIL"));
  }
  void ReloadSiteCycleEnd(int) override {}
  // Runs on the site's thread while its End cycle runs; null for none.
  std::function<void(int site)> duringCycleEnd;
  int RunCycleEnd(int site, int, int, int) override {
    Record(site, "cycle end");
    if (duringCycleEnd) duringCycleEnd(site);
    return 0;
  }
  void UpdateYield(bool pass, int site, std::int64_t, const std::string&) override {
    if (m_models.count(site)) m_models[site]->AddYield(pass);
  }
  // Counts the failed rows of the site's run under the site, as the station's error list does.
  void UpdateErrorList(int site, int) override {
    if (!m_models.count(site)) return;
    const std::vector<ItemRow> rows = m_models[site]->Rows();
    std::lock_guard lock(m_lock);
    ErrorList::Count(m_errorList, rows, std::to_string(site));
  }
  std::vector<ErrorListRow> ErrorListRows() {
    std::lock_guard lock(m_lock);
    return m_errorList;
  }
  void DrawSiteResult(int site, int, int code, const std::string& text) override {
    Record(site, "draw " + std::to_string(code) + " " + text);
  }
  void RecordRun(int site, const RunEnd& end) override {
    Record(site, "record " + std::to_string(end.siteCode) + " " +
                     (end.handlerTold ? std::to_string(end.handlerCode) : std::string("none")) + " " + end.message +
                     (end.pass ? " PASS" : " FAIL"));
    lastEndUtcMs.store(end.endUtcMs);
  }
  std::atomic<std::int64_t> lastEndUtcMs{0};
  // Called as the run is marked, just before its result goes out: what else may happen to the site then.
  std::function<void(int site)> atMark;
  void MarkRunTold(int site, bool pass) override {
    Record(site, std::string("mark ") + (pass ? "PASS" : "FAIL"));
    if (atMark) atMark(site);
  }
  // Makes every report of a site the first half of a dual start's pair; false for single starts.
  std::atomic<bool> firstOfPair{false};
  prototable::ResultTold SendSiteResult(int site, int code, const std::string& label) override {
    Record(site, "result " + std::to_string(code) + " " + label);
    {
      std::lock_guard lock(m_lock);
      m_reports.push_back({site, code, label});
    }
    if (firstOfPair) return {true, 1, 0, {}};
    return {false, 0, code, label};
  }
  // Runs on the site's thread where it waits for its pair's result, and gives it; null: the pair's result never
  // goes out; `fallback` is what the site gave for that case.
  std::function<prototable::ResultTold(int site, const prototable::ResultTold& fallback)> pairResult;
  prototable::ResultTold AwaitPairResult(int site, const prototable::ResultTold&,
                                         const prototable::ResultTold& fallback) override {
    Record(site, "await pair");
    return pairResult ? pairResult(site, fallback) : fallback;
  }
  // Runs on the site's thread once it has reported its status, the site idle, before the thread waits for the
  // next start; null for none.
  std::function<void(int site)> afterStatus;
  // Each status is an event of the site: "status <server> <start>", the link's start the run ended.
  void SendSiteStatus(int site, int, int server, std::uint64_t start) override {
    Record(site, "status " + std::to_string(server) + " " + std::to_string(start));
    {
      std::lock_guard lock(m_lock);
      ++m_statusCount[site];
      m_changed.notify_all();
    }
    if (afterStatus) afterStatus(site);
  }
  // A kept start replaced unrun: "drop <server> <start> <code>".
  void DropLinkStart(int site, int server, std::uint64_t start, int stopCode) override {
    Record(site, "drop " + std::to_string(server) + " " + std::to_string(start) + " " + std::to_string(stopCode));
  }

  // Waits (bounded) until the site has reported its status count times.
  [[nodiscard]] bool WaitForRuns(int site, int count, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return m_statusCount[site] >= count; });
  }
  std::vector<std::string> Events(int site) {
    std::lock_guard lock(m_lock);
    return m_events[site];
  }
  std::vector<Report> Reports() {
    std::lock_guard lock(m_lock);
    return m_reports;
  }
  int StatusCount(int site) {
    std::lock_guard lock(m_lock);
    return m_statusCount[site];
  }

 private:
  void Record(int site, std::string text) {
    std::lock_guard lock(m_lock);
    m_events[site].push_back(std::move(text));
  }

  std::string m_errorCodePath;
  std::mutex m_lock;
  std::string m_recordWriteFailure;
  std::condition_variable m_changed;
  std::map<int, std::vector<std::pair<std::string, int>>> m_registration;
  std::map<int, SiteModel*> m_models;
  std::map<int, std::vector<std::string>> m_events;
  std::map<int, int> m_statusCount;
  std::map<int, int> m_itemsStarted;
  std::vector<Report> m_reports;
  std::vector<ErrorListRow> m_errorList;
};
