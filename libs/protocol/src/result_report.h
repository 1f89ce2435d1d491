#pragma once
// The end of a test as the handler hears of it: what the ledger decides of a site's report, carried out on the
// line. A dual start is one exchange for two sites: its result goes once, with the second report of the pair.
#include <cstdint>
#include <string>

#include "server_line.h"

namespace protocol {

// The report of `site`'s run of `start` (kNoStart: a run no handler's start asked for). Says in `told` what went
// out, that the pair's result is still to go, or that nothing reached the handler.
void ReportRunResult(ServerLine& line, StartNumber start, int site, int code, std::string message,
                     prototable::ResultTold& told);
// A report that names neither its start nor its site (SendResultCode): of the latest start with a half still to
// report, else of no start.
void ReportLatestResult(ServerLine& line, int code, std::string message, prototable::ResultTold& told);
// `site`'s half of `start` was dropped unrun (another start replaced it): it ends in the stop, and the start is
// answered as its other half's report and this stop decide.
void DropStart(ServerLine& line, StartNumber start, int site, int stopCode);
// Waits until the result of the pair `told` is pending for has gone out and fills `told` with it; false when it
// never will: its start was given up (a reconnect, the server's close), or the station closed and the pair did not
// report within the grace the close gave.
bool AwaitPairResult(ServerLine& line, prototable::ResultTold& told);

}  // namespace protocol
