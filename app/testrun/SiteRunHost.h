#pragma once
// What a site's test thread needs of the site panel. The panel implements it (tests fake it); every call
// may come from a site's item loop, so an implementation changes models and queues view updates, and never
// touches a widget from the calling thread.
#include <cstdint>
#include <string>
#include <vector>

#include "ProtocolFunctionTable.h"
#include "SiteModel.h"

// The end block of a run in the site's test log.
struct TestLogEnd {
  std::string lotTotal;   // the site's lot total count before this run
  int resultCode = 0;     // the code sent to the handler
  std::string label;      // the result label's text ("Msg")
  bool pass = false;
  std::string startStamp;  // "%04d/%02d/%02d %02d:%02d:%02d:%03d"
  std::string barcode;
  int para = 0;
};

class SiteRunHost {
 public:
  virtual ~SiteRunHost() = default;

  // --- panel state the loop reads
  virtual bool AllItemsLoaded() = 0;
  virtual bool OverrideStart() = 0;           // m_bOverride of the last handler start
  virtual bool TakeHomeRequest() = 0;         // reads and clears m_bHomeRequest
  virtual bool FinishAfterPass() = 0;         // m_bFinishAfterPass
  virtual bool SendResultFirst() = 0;         // Cycle.ini [CYCLE_SEND_RESULT] check
  virtual std::string ListLogFolder() = 0;    // DynamicDlg::GetListLogFolder
  virtual std::string ErrorCodePath() = 0;    // full path of the model's ErrorCode.ini

  // --- pre-checks and run start
  virtual bool CheckSystemVersion(int site) = 0;
  virtual bool CheckLogDirectories() = 0;
  // "" while the station's records (counts, test logs) are written; else what could not be written, after
  // trying those writes again.
  virtual std::string RecordWriteFailure() = 0;
  virtual void CheckDeviceInit(int site) = 0;
  // Config.ini [PROTOCOL] ERROR_MSG of the current model.
  virtual void SetProtocolErrorMsg(const std::string& text) = 0;
  // Tab view shows only this site's view; the view leaves the captured-image display.
  virtual void ShowSiteView(int site) = 0;

  // --- the site's item registration
  // The checked entries of the site's registration, as fresh rows ("Ready", empty Code/Tact/Error Msg), each
  // with its entry's total attempts (0 and 1 both mean one call).
  virtual std::vector<ItemRow> LoadSiteItems(int site) = 0;

  // --- the lot: a run is logged and counted under the lot its site holds at the run's start
  // Starts the site's test log file of that lot; the site keeps the lot until EndLotRun.
  virtual void BeginLotRun(int site) = 0;
  // After the run's records and counts; a lot that changed during the run takes the site over here.
  virtual void EndLotRun(int site) = 0;

  // --- test log
  virtual void ClearLog(int site) = 0;
  virtual void SetLogBody(int site, int row, int attempts, const ItemRow& item) = 0;
  virtual void SetLogEnd(int site, const TestLogEnd& end) = 0;

  // --- End cycle
  virtual void ReloadSiteCycleEnd(int site) = 0;
  // Powers the module down first with hardware type 20; returns the last item's result.
  virtual int RunCycleEnd(int site, int usb, int lotTotal, int server) = 0;

  // --- the station's records
  // A counted run's end, after its result went to the handler and before it is counted: returns once the
  // run's record is committed (or recording is off or failing).
  struct RunEnd {
    int siteCode = 0;  // the site's own result code
    bool pass = false;
    bool stopped = false;
    // What the handler was told, the pair's result for a half of a dual start; nothing, when no result of this
    // run reached it (its start was no longer its link's, no handler was connected, its pair got none).
    bool handlerTold = true;
    int handlerCode = 0;
    std::string message;
    std::int64_t endUtcMs = 0;  // when the run ended, as its record and its count keep it
  };
  virtual void RecordRun(int, const RunEnd&) {}

  // --- counts and views
  // Adds the run that ended at `endUtcMs` to the site's counts (SiteModel::AddYield) and its time (`elapsedMs`
  // and its items' times) to the lot's time totals, and stores them in one write.
  virtual void UpdateYield(bool pass, int site, std::int64_t endUtcMs, const std::string& elapsedMs) = 0;
  virtual void UpdateErrorList(int site, int usbOrPara) = 0;
  virtual void DrawSiteResult(int site, int usb, int code, const std::string& text) = 0;

  // --- reports to the handler (the protocol library, looked up on the record's protocol module)
  // Just before the run's result goes out: the run is kept, by its start and whether it passed, until its count is
  // stored, so that a station that ends in between still counts it at its next start. Whatever the mark's fate,
  // the result goes out.
  virtual void MarkRunTold(int site, bool pass) = 0;
  // Sends the run's code with its own text (not the site's label, which a later stop may have changed); says what
  // went out, and for the first half of a dual start that the pair's result is still to go.
  virtual prototable::ResultTold SendSiteResult(int site, int code, const std::string& text) = 0;
  // Waits until the pair's result that `told` is pending for has gone out, and returns it; `fallback` when it
  // never will (a new start replaced the pair, the handler's server closed).
  virtual prototable::ResultTold AwaitPairResult(int site, const prototable::ResultTold& told,
                                                 const prototable::ResultTold& fallback) = 0;
  // `site`'s run is over, its record and count written. `usb` and `server` are the run's, `start` the number its
  // server's link gave the run's start (0: none).
  virtual void SendSiteStatus(int site, int usb, int server, std::uint64_t start) = 0;
  // `site`'s kept start, which its server's link numbered, was replaced before it ran: it ends in `stopCode`.
  virtual void DropLinkStart(int /*site*/, int /*server*/, std::uint64_t /*start*/, int /*stopCode*/) {}
};
