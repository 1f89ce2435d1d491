#pragma once
// Which lot each site's records belong to. A new lot is the station's at once: every run that starts after it
// is logged and counted under it. A run under way keeps the lot it started with, so that its rows stay in one
// test log file and its result in the counts of the lot its rows are in; its site leaves that lot as the run
// ends, even when further lots came meanwhile. Leaving a lot closes it for the site (its summaries, its counts
// reset), then the site's file of the station's lot is started.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ErrorList.h"

class SiteLots {
 public:
  // What a lot ends with: the station's error list as it stood at the change that ended the lot, and the
  // failures of the lot's runs that were under way then.
  struct Ending {
    bool summaries = false;
    std::vector<ErrorListRow> errors;
  };
  struct Hooks {
    std::function<void(int site, const Ending& ending)> close;  // the site's records of the lot it leaves
    std::function<void(int site)> open;                         // the site's test log file of the station's lot
  };

  SiteLots(int sites, ErrorList& errors, Hooks hooks);

  // store writes the new lot; no run takes a lot meanwhile. The station's error list starts again at once; the
  // sites not in a run change lot at once, the others as their runs end.
  void Change(const std::function<void()>& store, bool summaries);
  // A run's start: the site's file of its lot is started, and the site keeps that lot until the run ends.
  void BeginRun(int site);
  void EndRun(int site);
  // A run's failures go to the error list of the lot the run is under. True when they changed the station's list
  // (the current lot's), the one on screen.
  bool CountErrors(int site, const std::vector<ItemRow>& rows, const std::string& key);
  // Starts the site's file of its lot unless a run of the site has its file open.
  void Open(int site);

 private:
  struct Site {
    std::uint64_t lot = 0;  // the number of lot changes before the lot the site's records belong to
    bool inRun = false;
  };
  bool Valid(int site) const { return site >= 0 && site < static_cast<int>(m_sites.size()); }
  void Leave(int site);
  void ForgetIfLeft(std::uint64_t lot);

  ErrorList& m_errors;
  const Hooks m_hooks;
  mutable std::mutex m_lock;
  std::vector<Site> m_sites;
  std::uint64_t m_lot = 0;
  // The endings of the lots that a site's run still belongs to; one per such lot, so never more than the sites.
  std::map<std::uint64_t, Ending> m_endings;
};
