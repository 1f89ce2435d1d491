#pragma once
// The end of a test as the handler hears of it: the result notice and the ready state. A dual start is one
// exchange for two sites: its result goes once, when the second site of the pair has reported.
#include <string>

#include "server_line.h"

namespace protocol {

// A site's result: sent at once after a single start; after a dual start only by the second report of the
// pair, with the code a test item set for the pair, or else the first failure of the two sites, or the pass.
// Says in `told` what went out, or that the pair's result is still to go.
void ReportResult(ServerLine& line, int code, std::string message, prototable::ResultTold& told);
// Waits until the result of the pair `told` is pending for has gone out and fills `told` with it; false when it
// never will: a new dual start replaced the pair, or the server closed.
bool AwaitPairResult(ServerLine& line, prototable::ResultTold& told);
// Wakes every wait for a pair's result once the server has closed: the pair's other half reports nowhere now.
void EndPairWaits(ServerLine& line);
// The tester state the end of a site's test finds; working turns ready once the test (the whole pair) is done.
int ReportStatus(ServerLine& line);

}  // namespace protocol
