#pragma once
// bench_sites yield: eight sites with the Yield window open and following the runs against the same station with
// it closed. The benchmark's own program runs the station in-process (the window is opened through the menu,
// as the engineer opens it); the handler's side drives it from a second process of the same program.
#include <functional>
#include <string>
#include <vector>

#include "handler/handler_peer.h"
#include "qrv_test/temp_dir.h"

namespace yield_window_bench {

// Seconds per module with every site testing, the modules numbered from `firstModule`; ok false when a start
// went unanswered.
using EightSites = std::function<double(std::vector<handler::HandlerPeer>& peers, int firstModule, bool* ok)>;

// True in the process that is the station.
bool InStation();
// Runs the station until the handler's side says it is done.
void RunStation();
// The handler's side: passes with the window closed and open in turn; the exit code.
int Compare(const std::string& station, const std::vector<int>& ports, const qrv::test::TempDir& dir,
            const EightSites& eight);

}  // namespace yield_window_bench
