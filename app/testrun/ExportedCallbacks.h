#pragma once
// The program's exported callbacks reach the site panel through this target, which the panel registers
// once its runners exist and withdraws before they go. Exports called without a target, or with a site
// outside the configured sites, do nothing (and say so in the log).
#include <cstdint>
#include <string>

class CQRV_LoadMemory;
class CTestThread;
class SiteModel;

class ExportTarget {
 public:
  virtual ~ExportTarget() = default;
  virtual CQRV_LoadMemory& Record() = 0;
  virtual int SiteCount() = 0;
  virtual CTestThread* Runner(int site) = 0;
  virtual SiteModel* Model(int site) = 0;
  // The list-log window's line adder (time stamp, list box, daily file).
  virtual void AddListLog(int site, std::string text) = 0;
  virtual void SetOverride(int overrideFlag) = 0;
  virtual void SelectSiteTab(int site) = 0;
  // DynamicDlg::StartSite; returns its status (0 started or queued).
  virtual int StartSite(int site, int usb, int server) = 0;
  // DynamicDlg::StartPair: both sites take the start or neither does (0 or -1).
  virtual int StartPair(int leftSite, int leftUsb, int rightSite, int rightUsb, int server) = 0;
  // Sets the stop-all flag as a STOP of the operator or the handler, which also ends a repeated run.
  virtual void StopAll() = 0;
  virtual void SetFinishAfterPass() = 0;
  virtual int GetFpsDraw() = 0;
  virtual void DrawSiteLabel(int site) = 0;
  // A handler's start fields for the site's record, just before the start itself.
  virtual void NoteStartFields(int, int, const std::string&) {}
  // The number a handler's link gave the start it hands over next for the site (ExportLinkStart).
  virtual void NoteLinkStart(int, int, std::uint64_t) {}
  // Whether Free Library left the items unloaded, and their load before a handler's start; the exports call
  // the load on the UI thread, outside the lock that keeps the target.
  virtual bool ItemsFreed() { return false; }
  virtual void LoadFreedItems() {}
};

// Registers (or with nullptr withdraws) the panel; withdrawing waits for exports that are running.
void SetExportTarget(ExportTarget* target);
