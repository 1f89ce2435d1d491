#pragma once
// The end of a test as the handler hears of it: the result notice and the ready state. A dual start is one
// exchange for two sites: its result goes once, when the second site of the pair has reported.
#include <chrono>
#include <cstdint>
#include <string>

#include "server_line.h"

namespace protocol {

// How long, once the station closes, a half still waits for its pair's result: the other half's stopped run
// reports well within it.
inline constexpr std::chrono::seconds kPairCloseGrace{10};

// A site's result: sent at once after a single start; after a dual start only by the second report of the
// pair, with the code a test item set for the pair, or else the first failure of the two sites, or the pass.
// `start` is the number of the run's start (0: not known); a start the link no longer holds gets nothing sent.
// Says in `told` what went out, that the pair's result is still to go, or that nothing reached the handler.
void ReportResult(ServerLine& line, std::uint64_t start, int code, std::string message,
                  prototable::ResultTold& told);
// Waits until the result of the pair `told` is pending for has gone out and fills `told` with it; false when it
// never will: a later start or the link's close replaced the pair, the server closed, or the station closed and the
// pair did not report within kPairCloseGrace.
bool AwaitPairResult(ServerLine& line, prototable::ResultTold& told);
// Wakes every wait for a pair's result once the server has closed: the pair's other half reports nowhere now.
void EndPairWaits(ServerLine& line);
// The station closes: every wait for a pair's result ends once the pair reports, or kPairCloseGrace later.
void EndPairWaitsForClose(ServerLine& line);
// An accepted start: the line holds it under the number returned, and a dual start's result begins afresh.
std::uint64_t HoldNewStart(ServerLine& line, bool dual);
// The line holds `start` no more (0: whatever it holds): its handler closed the link, or the start was dropped.
// False when the line held another start.
bool ReleaseStart(ServerLine& line, std::uint64_t start);
// The tester state the end of a site's test finds; working turns ready once the test (the whole pair) is done.
int ReportStatus(ServerLine& line);

}  // namespace protocol
