// The item loop, one scenario per row: what the items return, and what the run shows, logs and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "port/text.h"

#include "TestRunFixture.h"
#include "TestThread.h"
#include "port/clock.h"
#include "port/run_stop.h"
#include "qrv_test/file_text.h"
#include "qrv_test/wait.h"

namespace {

constexpr const char* kErrorCodes =
    "[TestItemA.dll]\n"
    "count=5\n"
    "0=1,5,105,Focus NG\n"
    "1=1,7,,Empty handler\n"
    "2=1,8,0,Deliberate pass\n"
    "3=0,9,109,Disabled entry\n"
    "4=1,106,106,Line CRC fail\n";

// kCutByStop: stop-all raised, the item cut short and failing as the hardware does under a stop, and the
// shared flag cleared again by another site's start before the item returns. kStopAllCutting: stop-all raised
// and the item cut short by it, the flag left as it is.
enum Raise { kNoRaise = 0, kStopAll = 1, kSiteStop = 2, kCutByStop = 3, kStopAllCutting = 6 };

struct Scenario {
  const char* name;
  std::vector<std::pair<std::string, int>> items;  // DLL and retry count per row
  std::vector<int> codes;                           // what TestItemA returns, call by call
  bool overrideMode;
  Raise raise;                                      // raised during the call raiseCall
  int expectedResult;                               // the code sent to the handler
  std::string expectedLabel;                        // the label sent with it
  std::vector<std::string> expectedStates;
  std::vector<std::string> expectedCodes;
  std::vector<std::string> expectedLog;             // test log and screen events, in order
  int expectedCalls;
  std::vector<std::string> expectedErrors;          // the error list's rows after the run: code and text
  int raiseCall = 1;
};

const std::vector<Scenario>& Scenarios() {
  static const std::vector<Scenario> scenarios = {
      {"pass", {{"TestItemA.dll", 1}}, {0}, false, kNoRaise, 0, "PASS", {"PASS"}, {"0"},
       {"body 0 PASS 0 x1", "cycle end", "result 0 PASS", "end 0 PASS PASS", "draw 0 "}, 1, {}},
      {"fail with retries", {{"TestItemA.dll", 3}}, {5}, false, kNoRaise, 105, "Focus NG", {"FAIL"}, {"5"},
       {"body 0 FAIL 5 x3", "cycle end", "result 105 Focus NG", "end 105 Focus NG FAIL", "draw 105 Focus NG"}, 3,
       {"5 Focus NG"}},
      {"fail then pass on retry", {{"TestItemA.dll", 3}}, {5, 5, 0}, false, kNoRaise, 0, "PASS", {"PASS"}, {"0"},
       {"body 0 PASS 0 x3", "cycle end", "result 0 PASS"}, 3, {}},
      // The stop cuts the retry: the module had failed the item on its own, and keeps that failure.
      {"a stop that cuts a retry keeps the failure before it", {{"TestItemA.dll", 3}}, {106}, false,
       kStopAllCutting, 999, "Line CRC fail", {"FAIL"}, {"106"},
       {"body 0 FAIL 106 x2", "cycle end", "result 999 Line CRC fail", "end 999 Line CRC fail FAIL",
        "draw 999 STOP"},
       2, {"106 Line CRC fail"}, 2},
      {"a stop that cuts the first call leaves no code", {{"TestItemA.dll", 3}}, {106}, false, kStopAllCutting,
       999, "STOP", {"FAIL"}, {""}, {"body 0 FAIL  x1", "cycle end", "result 999 STOP", "end 999 STOP FAIL",
       "draw 999 STOP"}, 1, {}},
      {"failure ends the list", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {5, 0}, false, kNoRaise, 105,
       "Focus NG", {"FAIL", "Ready"}, {"5", ""}, {"body 0 FAIL 5 x1", "cycle end", "result 105 Focus NG"}, 1,
       {"5 Focus NG"}},
      {"stop-all", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {0}, false, kStopAll, 999, "STOP",
       {"FAIL", "Ready"}, {"", ""},
       {"body 0 PASS 0 x1", "cycle end", "result 999 STOP", "end 999 STOP FAIL", "draw 999 STOP"}, 1, {}},
      {"site stop on a passing run", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {0}, false, kSiteStop, 999,
       "STOP", {"FAIL", "Ready"}, {"", ""},
       {"body 0 PASS 0 x1", "result 999 STOP", "end 999 STOP FAIL", "draw 999 STOP"}, 1, {}},
      {"stop-all on a failing run", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {5}, false, kStopAll, 999,
       "Focus NG", {"FAIL", "Ready"}, {"5", ""},
       {"body 0 FAIL 5 x1", "result 999 Focus NG", "end 999 Focus NG FAIL", "draw 999 STOP"}, 1, {"5 Focus NG"}},
      {"site stop keeps a failing code", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {5}, false, kSiteStop,
       105, "Focus NG", {"FAIL", "Ready"}, {"5", ""}, {"body 0 FAIL 5 x1", "result 105 Focus NG"}, 1,
       {"5 Focus NG"}},
      {"override: a mapped code breaks the run",
       {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {9, 5, 0}, true, kNoRaise, 105,
       "Focus NG", {"FAIL", "FAIL", "Ready"}, {"9", "5", ""},
       {"body 0 FAIL 9 x1", "body 1 FAIL 5 x1", "cycle end", "result 105 Focus NG"}, 2, {"9 Unused", "5 Focus NG"}},
      {"override: unmapped failures run every item", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {9, 0}, true,
       kNoRaise, 9, "Unused", {"FAIL", "PASS"}, {"9", "0"}, {"body 0 FAIL 9 x1", "body 1 PASS 0 x1",
       "result 9 Unused"}, 2, {"9 Unused"}},
      {"empty list", {}, {}, false, kNoRaise, 0, "PASS", {}, {}, {"cycle end", "result 0 PASS", "end 0 PASS PASS"},
       0, {}},
      {"unknown item", {{"Unknown.dll", 3}}, {}, false, kNoRaise, -2, "Dll loadlibrary FAIL", {"FAIL"}, {"-2"},
       {"body 0 FAIL -2 x3", "result -2 Dll loadlibrary FAIL"}, 0, {"-2 Dll loadlibrary FAIL"}},
      {"missing entry point", {{"MissingEntry.dll", 1}}, {}, false, kNoRaise, -1, "Dll path FAIL", {"FAIL"},
       {"-1"}, {"body 0 FAIL -1 x1", "result -1 Dll path FAIL"}, 0, {"-1 Dll path FAIL"}},
      {"not a library", {{"NotALibrary.dll", 1}}, {}, false, kNoRaise, -2, "Dll loadlibrary FAIL", {"FAIL"},
       {"-2"}, {"result -2 Dll loadlibrary FAIL"}, 0, {"-2 Dll loadlibrary FAIL"}},
      {"negative code ends the list", {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}}, {-3}, true, kNoRaise, -3,
       "Simulration path FAIL", {"FAIL", "Ready"}, {"-3", ""}, {"result -3 Simulration path FAIL"}, 1,
       {"-3 Simulration path FAIL"}},
      {"empty handler code is a failure", {{"TestItemA.dll", 1}}, {7}, false, kNoRaise, -4, "Empty handler",
       {"FAIL"}, {"7"}, {"result -4 Empty handler", "end -4 Empty handler FAIL"}, 1, {"7 Empty handler"}},
      {"explicit handler code 0", {{"TestItemA.dll", 1}}, {8}, false, kNoRaise, 0, "Deliberate pass", {"FAIL"},
       {"8"}, {"result 0 Deliberate pass", "end 0 Deliberate pass FAIL"}, 1, {"8 Deliberate pass"}},
      {"disabled entry keeps the code", {{"TestItemA.dll", 1}}, {9}, false, kNoRaise, 9, "Unused", {"FAIL"},
       {"9"}, {"result 9 Unused"}, 1, {"9 Unused"}},
  };
  return scenarios;
}

// True when expected appears in events in this order (other events may come between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& expected) {
  auto at = events.begin();
  for (const auto& wanted : expected) {
    at = std::find(at, events.end(), wanted);
    if (at == events.end()) return false;
    ++at;
  }
  return true;
}

// The run is marked once, right before its result goes out, as passed or failed as its test log and count take it.
testing::AssertionResult MarkedJustBeforeItsResult(const std::vector<std::string>& events) {
  const auto startsWith = [](const char* word) {
    return [word](const std::string& event) { return event.rfind(word, 0) == 0; };
  };
  const auto result = std::find_if(events.begin(), events.end(), startsWith("result "));
  const auto logEnd = std::find_if(events.begin(), events.end(), startsWith("end "));
  if (result == events.begin() || result == events.end() || logEnd == events.end())
    return testing::AssertionFailure() << "no run's result and end: " << testing::PrintToString(events);
  const std::string mark = logEnd->ends_with(" PASS") ? "mark PASS" : "mark FAIL";
  if (std::count_if(events.begin(), events.end(), startsWith("mark ")) != 1 || *(result - 1) != mark)
    return testing::AssertionFailure() << "not \"" << mark << "\" once, just before \"" << *result
                                       << "\": " << testing::PrintToString(events);
  return testing::AssertionSuccess();
}

class SiteItemLoop : public testing::TestWithParam<Scenario> {};

TEST_P(SiteItemLoop, RunsTheScenario) {
  const Scenario& scenario = GetParam();
  TestStation station;
  station.WriteErrorCodes(kErrorCodes);
  for (const char* dll : {"TestItemA.dll", "MissingEntry.dll", "NotALibrary.dll"}) station.LoadItem(dll);
  station.ItemA().Script(0, scenario.codes);
  if (scenario.raise != kNoRaise) station.ItemA().RaiseAtCall(0, scenario.raiseCall, scenario.raise);
  station.Record().m_nOverrideMode.store(scenario.overrideMode ? 1 : 0);

  FakeSiteHost host(station.ErrorCodePath());
  host.listLogFolder = station.Root();
  host.Register(0, scenario.items);
  SiteModel model;
  host.SetModel(0, &model);
  {
    CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
    runner.StartSite(0, 0);
    ASSERT_TRUE(host.WaitForRuns(0, 1));
    EXPECT_EQ(runner.LastResult(), scenario.expectedResult);
    EXPECT_FALSE(runner.IsRunning());
  }

  const std::vector<Report> reports = host.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, scenario.expectedResult);
  EXPECT_EQ(reports[0].label, scenario.expectedLabel);
  std::vector<std::string> states;
  std::vector<std::string> codes;
  for (const ItemRow& row : model.Rows()) {
    states.push_back(row.result);
    codes.push_back(row.code);
  }
  EXPECT_EQ(states, scenario.expectedStates);
  EXPECT_EQ(codes, scenario.expectedCodes);
  const auto events = host.Events(0);
  EXPECT_TRUE(InOrder(events, scenario.expectedLog)) << testing::PrintToString(events);
  EXPECT_TRUE(MarkedJustBeforeItsResult(events));
  EXPECT_EQ(station.ItemA().Calls(0), scenario.expectedCalls);
  std::vector<std::string> errors;
  for (const ErrorListRow& error : host.ErrorListRows()) {
    EXPECT_EQ(error.count, 1) << error.code;
    errors.push_back(error.code + " " + error.msg);
  }
  EXPECT_EQ(errors, scenario.expectedErrors);
  // Once the result is out, a stop-all shows on the label whatever the rows did; the label went out as sent.
  const bool stopAll = scenario.raise == kStopAll || scenario.raise == kStopAllCutting;
  EXPECT_EQ(model.Label(), stopAll ? std::string("STOP") : scenario.expectedLabel);
  EXPECT_TRUE(InOrder(TestStation::LogLines(0), {"Platform Thread START -> SITE : 0, USB : 0",
                                                 "Platform Thread END -> SITE : 0, USB : 0"}));
}

INSTANTIATE_TEST_SUITE_P(Scenarios, SiteItemLoop, testing::ValuesIn(Scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// TestItemA loaded and site 0's view on a host that writes its logs into the station; each test registers its
// list, sets the host's switches and makes the runner.
class SiteItemLoopRuns : public testing::Test {
 protected:
  SiteItemLoopRuns() {
    station.LoadItem("TestItemA.dll");
    host.listLogFolder = station.Root();
    host.SetModel(0, &model);
  }

  TestStation station;
  FakeSiteHost host{station.ErrorCodePath()};
  SiteModel model;
};

// Runs the site once more with a new registration and returns the report of that run.
Report RunAgain(FakeSiteHost& host, CTestThread& runner, int runs) {
  runner.StartSite(0, 0);
  EXPECT_TRUE(host.WaitForRuns(0, runs));
  return host.Reports().back();
}

TEST_F(SiteItemLoopRuns, EmptyListReportsItsOwnResultAfterAFailingRun) {
  station.WriteErrorCodes(kErrorCodes);
  station.ItemA().Script(0, {5});
  host.Register(0, {{"TestItemA.dll", 1}});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  EXPECT_EQ(RunAgain(host, runner, 1).code, 105);
  host.Register(0, {});
  const Report empty = RunAgain(host, runner, 2);
  EXPECT_EQ(empty.code, 0);
  EXPECT_EQ(empty.label, "PASS");
  EXPECT_EQ(runner.LastResult(), 0);
}

// A handler's end of test shows "STOP" on every site at once, also on one whose run has just decided its result:
// the result goes out, is logged and is recorded with the run's own text, never the failure's code with "STOP".
TEST_F(SiteItemLoopRuns, AStopShownAsTheResultGoesOutLeavesTheRunsOwnText) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}});
  host.atMark = [&](int) { model.SetLabel("STOP"); };
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  for (const bool resultFirst : {false, true}) {
    host.sendResultFirst = resultFirst;
    station.ItemA().Script(0, {5});
    const std::size_t before = host.Events(0).size();
    const Report failed = RunAgain(host, runner, resultFirst ? 2 : 1);
    EXPECT_EQ(failed.code, 105);
    EXPECT_EQ(failed.label, "Focus NG") << "result first: " << resultFirst;
    const std::vector<std::string> events = host.Events(0);
    const std::vector<std::string> run(events.begin() + static_cast<std::ptrdiff_t>(before), events.end());
    EXPECT_TRUE(InOrder(run, {"result 105 Focus NG", "end 105 Focus NG FAIL", "record 105 105 Focus NG FAIL"}))
        << "result first: " << resultFirst << " " << testing::PrintToString(run);
  }
}

TEST_F(SiteItemLoopRuns, StopRowOfAnEarlierRunMarksNothingInTheNext) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  station.ItemA().Script(0, {0});
  station.ItemA().RaiseAtCall(0, 1, kSiteStop);  // first run stops at row 0
  RunAgain(host, runner, 1);
  // The second run fails at row 0 and is then stopped from outside after the items: row 0 keeps its code.
  station.ItemA().Script(0, {5});
  station.ItemA().RaiseAtCall(0, 1, kSiteStop);
  const Report second = RunAgain(host, runner, 2);
  EXPECT_EQ(second.code, 105);
  EXPECT_EQ(model.Row(0).result, "FAIL");
  EXPECT_EQ(model.Row(0).code, "5");
  EXPECT_EQ(model.Row(1).result, "Ready");
}

// A module whose test a stop cut short was never found good: the lot counts it as failed, whatever its rows gave.
TEST_F(SiteItemLoopRuns, AStoppedRunIsCountedAsAFailure) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}});
  station.ItemA().Script(0, {0});
  station.ItemA().RaiseAtCall(0, 1, kStopAll);
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  const Report stopped = RunAgain(host, runner, 1);
  EXPECT_EQ(stopped.code, 999);
  EXPECT_EQ(stopped.label, "STOP");
  EXPECT_EQ(model.Picture(), kPictureFail);
  const YieldCounts counts = model.Counts();
  EXPECT_EQ(counts.total, 1);
  EXPECT_EQ(counts.pass, 0);
  EXPECT_EQ(counts.fail, 1);
}

Report FirstReportOf(FakeSiteHost& host, int site) {
  for (const Report& report : host.Reports())
    if (report.site == site) return report;
  ADD_FAILURE() << "site " << site << " reported nothing";
  return {};
}

// A stop belongs to the runs under way when it comes. Another site's start clears the shared flag while the
// cut run still runs: the cut run still ends as the stop, and the power-up its stop cut short is no failure of
// its module. The site that started after the stop runs whole.
TEST_F(SiteItemLoopRuns, AStopEndsTheRunItCutThoughALaterStartClearedTheFlag) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}});
  host.Register(1, {{"TestItemA.dll", 1}});
  SiteModel later;
  host.SetModel(1, &later);
  station.ItemA().Script(0, {0});
  station.ItemA().RaiseAtCall(0, 1, kCutByStop);
  station.ItemA().Script(1, {0});
  CTestThread cut(host, station.Record(), station.Items(), model, 0, 0);
  CTestThread next(host, station.Record(), station.Items(), later, 1, 1);
  cut.StartSite(0, 0);
  ASSERT_TRUE(qrv::test::WaitUntilEq([&] { return station.Record().GetStopButtonFlag(); }, 1u));
  next.StartSite(1, 0);
  ASSERT_TRUE(host.WaitForRuns(0, 1));
  ASSERT_TRUE(host.WaitForRuns(1, 1));

  const Report stopped = FirstReportOf(host, 0);
  EXPECT_EQ(stopped.code, 999);
  EXPECT_EQ(stopped.label, "STOP");
  EXPECT_EQ(model.Row(0).result, "FAIL");
  EXPECT_EQ(model.Row(0).code, "") << "the cut power-up names no code of the module";
  EXPECT_EQ(model.Counts().fail, 1);
  EXPECT_TRUE(InOrder(host.Events(0), {"result 999 STOP", "end 999 STOP FAIL", "draw 999 STOP"}))
      << testing::PrintToString(host.Events(0));
  const Report whole = FirstReportOf(host, 1);
  EXPECT_EQ(whole.code, 0) << whole.label;
  EXPECT_EQ(whole.label, "PASS");
}

// A run is under way from the moment its start is taken: a stop that comes before its thread has begun the
// items, when the run's start would clear the flag again, still ends it.
TEST_F(SiteItemLoopRuns, AStopRightAfterTheStartEndsThatRun) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}});
  station.ItemA().Script(0, {0});
  // The handler's end of test read in the same breath as its start: the stop comes once the start is taken.
  host.beforeRun = [&](int) { station.Record().SetStopButtonFlag(1); };
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  runner.StartSite(0, 0);
  ASSERT_TRUE(host.WaitForRuns(0, 1));
  const Report report = host.Reports().back();
  EXPECT_EQ(report.code, 999) << report.label;
  EXPECT_EQ(report.label, "STOP");
}

// A stop belongs to a run until its result is decided, before the End cycle. One that comes while the End cycle
// runs cuts nothing there and leaves the result as decided, sent before or after the End cycle; the screen then
// says STOP. Only the station's close cuts the End cycle, so that the close need not wait for its items.
TEST_F(SiteItemLoopRuns, AStopDuringTheEndCycleLeavesTheDecidedResultAndOnlyTheCloseCutsIt) {
  struct Case {
    const char* what;
    bool sendResultFirst;
    bool close;
  };
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}});
  station.ItemA().Script(0, {0});
  CTestThread* runner = nullptr;
  bool close = false;
  std::atomic<bool> endCycleCut{false};
  host.duringCycleEnd = [&](int) {
    if (close) runner->RequestStop();
    station.Record().SetStopButtonFlag(1);
    endCycleCut = port::RunStopRequested();
  };
  int runs = 0;
  for (const Case c : {Case{"stop, End cycle first", false, false}, Case{"stop, result first", true, false},
                       Case{"close, End cycle first", false, true}}) {
    host.sendResultFirst = c.sendResultFirst;
    close = c.close;
    const std::size_t before = host.Events(0).size();
    {
      CTestThread site(host, station.Record(), station.Items(), model, 0, 0);
      runner = &site;
      site.StartSite(0, 0);
      ASSERT_TRUE(host.WaitForRuns(0, ++runs)) << c.what;
    }
    const Report report = host.Reports().back();
    EXPECT_EQ(report.code, 0) << c.what;
    EXPECT_EQ(report.label, "PASS") << c.what;
    EXPECT_EQ(endCycleCut.load(), c.close) << c.what;
    EXPECT_EQ(model.Label(), "STOP") << c.what;
    const std::vector<std::string> all = host.Events(0);
    const std::vector<std::string> events(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_TRUE(InOrder(events, {"result 0 PASS", "end 0 PASS PASS", "draw 0 STOP"}))
        << c.what << ": " << testing::PrintToString(events);
  }
  EXPECT_EQ(model.Counts().pass, runs) << "each module went out and was counted as decided";
}

// The operator's Start that comes while the handler's start is taken and not yet begun adds no start: the taken
// one serves, and the handler's end of test that came after it ends that run.
TEST_F(SiteItemLoopRuns, AStartWhileAnotherIsTakenLeavesTheTakenStartsStops) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}});
  station.ItemA().Script(0, {0});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  // The site's thread is held in the report of its first run, idle, while the three come.
  std::atomic<bool> held{false};
  host.afterStatus = [&](int) {
    if (held.exchange(true)) return;
    runner.StartSite(0, 0);
    station.Record().SetStopButtonFlag(1);
    runner.Start();
  };
  runner.StartSite(0, 0);
  ASSERT_TRUE(host.WaitForRuns(0, 2));
  const std::vector<Report> reports = host.Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, 0) << reports[0].label;
  EXPECT_EQ(reports[1].code, 999) << reports[1].label;
  EXPECT_EQ(reports[1].label, "STOP");
  EXPECT_EQ(runner.RunCount(), 2);
}

// The station's close stops the runner while an item runs: the run ends after that item as a stopped run, and
// its result still goes out before the runner ends.
TEST_F(SiteItemLoopRuns, ARunEndedByTheCloseReportsTheStop) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}});
  station.ItemA().Script(0, {0, 0});
  CTestThread* stopping = nullptr;
  host.beforeItem = [&](int, int started) {
    if (started == 1) stopping->RequestStop();
  };
  {
    CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
    stopping = &runner;
    runner.StartSite(0, 0);
    ASSERT_TRUE(host.WaitForRuns(0, 1));
  }
  const std::vector<Report> reports = host.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 999);
  EXPECT_EQ(reports[0].label, "STOP");
  EXPECT_EQ(station.ItemA().Calls(0), 1) << "no item begins after the close";
  EXPECT_EQ(model.Counts().fail, 1);
  EXPECT_TRUE(InOrder(host.Events(0), {"body 0 PASS 0 x1", "result 999 STOP", "end 999 STOP FAIL"}))
      << testing::PrintToString(host.Events(0));
}

TEST_F(SiteItemLoopRuns, FinishAndHomeChangeThePassingLabel) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  host.finishAfterPass = true;
  EXPECT_EQ(RunAgain(host, runner, 1).label, "Finish");
  EXPECT_EQ(model.Picture(), kPictureFinish);
  host.homeRequest = true;
  EXPECT_EQ(RunAgain(host, runner, 2).label, "Ready");
  EXPECT_EQ(model.Label(), "Ready") << "HOME while the site was idle stopped no run of it";
  EXPECT_EQ(model.Picture(), kPictureReady);
  // HOME stops the run it comes to: the result goes out with the stop code and "Ready", the picture stays Ready,
  // and once the result is out the label says STOP, as after any stop of every site.
  host.homeRequest = true;
  station.ItemA().RaiseAtCall(0, 3, kStopAll);
  const Report home = RunAgain(host, runner, 3);
  EXPECT_EQ(home.code, 999);
  EXPECT_EQ(home.label, "Ready");
  EXPECT_TRUE(InOrder(host.Events(0), {"result 999 Ready", "end 999 Ready FAIL", "draw 999 STOP"}))
      << testing::PrintToString(host.Events(0));
  EXPECT_EQ(model.Label(), "STOP");
  EXPECT_EQ(model.Picture(), kPictureReady);
}

// A run's test log rows, end block and count lie inside its lot run: a lot changed during the run takes the site
// over only once the run is recorded whole, a pass and a failure alike.
TEST_F(SiteItemLoopRuns, ARunIsRecordedAndCountedInsideItsLotRun) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}});
  station.ItemA().Script(0, {0, 5});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  RunAgain(host, runner, 1);
  RunAgain(host, runner, 2);
  EXPECT_TRUE(InOrder(host.Events(0), {"lot begin", "body 0 PASS 0 x1", "end 0 PASS PASS", "lot end 1", "lot begin",
                                       "body 0 FAIL 5 x1", "end 105 Focus NG FAIL", "lot end 2"}))
      << testing::PrintToString(host.Events(0));
}

// A half of a dual start that passed while its pair failed: nothing of it is recorded or counted until the pair's
// result is out; then its record says what the handler heard for the pair, and its site counts its own pass.
// When the pair's result never goes out, the half counts its own and its record says the handler got nothing.
// Either way the record ends when the module's test did, not when the pair's wait did.
TEST_F(SiteItemLoopRuns, AHalfOfAPairIsRecordedAndCountedAsThePairWasTold) {
  struct Case {
    const char* name;
    bool pairTold;
    const char* record;
  };
  const Case cases[] = {{"told", true, "record 0 106 Line CRC fail PASS"}, {"never told", false, "record 0 none PASS PASS"}};
  host.Register(0, {{"TestItemA.dll", 1}});
  host.firstOfPair = true;
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  int runs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> seenAtWait;
    int countedAtWait = -1;
    std::int64_t waitBeganMs = 0;
    host.pairResult = [&](int site, const prototable::ResultTold& fallback) -> prototable::ResultTold {
      seenAtWait = host.Events(site);
      countedAtWait = model.Counts().total;
      const auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
      };
      waitBeganMs = nowMs();
      // The pair's wait lasts past the module's end: until the clock has moved on, so an end stamped after the
      // wait would show.
      while (nowMs() <= waitBeganMs) std::this_thread::yield();
      return c.pairTold ? prototable::ResultTold{false, 1, 106, "Line CRC fail"} : fallback;
    };
    RunAgain(host, runner, ++runs);
    EXPECT_LE(host.lastEndUtcMs.load(), waitBeganMs) << "the record's end is the pair's, not the module's";
    EXPECT_EQ(countedAtWait, runs - 1) << "counted before the pair's result was out";
    EXPECT_EQ(std::count_if(seenAtWait.begin(), seenAtWait.end(), [](const std::string& e) { return e.rfind("record", 0) == 0; }),
              runs - 1)
        << testing::PrintToString(seenAtWait);
    EXPECT_TRUE(InOrder(host.Events(0),
                        {"mark PASS", "result 0 PASS", "await pair", c.record, "lot end " + std::to_string(runs)}))
        << testing::PrintToString(host.Events(0));
    EXPECT_EQ(model.Counts().pass, runs);
  }
}

TEST_F(SiteItemLoopRuns, SendResultFirstReportsBeforeTheEndCycle) {
  host.Register(0, {{"TestItemA.dll", 1}});
  host.sendResultFirst = true;
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  RunAgain(host, runner, 1);
  EXPECT_TRUE(InOrder(host.Events(0), {"result 0 PASS", "cycle end"}));
  EXPECT_TRUE(MarkedJustBeforeItsResult(host.Events(0)));
}

// The screen reads the site's list again (a save of the item manager) while the site runs its second item: the
// run ends on the rows and retry counts it began with, the list read meanwhile shows once the run has ended and
// serves the next run.
TEST_F(SiteItemLoopRuns, AListReadAgainDuringARunServesTheNextRun) {
  station.WriteErrorCodes(kErrorCodes);
  host.Register(0, {{"TestItemA.dll", 1}, {"TestItemA.dll", 3}});
  station.ItemA().Script(0, {0, 5});
  host.beforeItem = [&](int, int started) {
    if (started != 2) return;
    host.Register(0, {{"TestItemA.dll", 1}});
    // The screen's re-read comes from another thread; this one waits for it so that it lands mid-run.
    std::thread reread([&] { model.SetRows(host.LoadSiteItems(0)); });
    reread.join();
  };
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  const Report first = RunAgain(host, runner, 1);
  EXPECT_EQ(first.code, 105);
  EXPECT_EQ(first.label, "Focus NG");
  EXPECT_EQ(station.ItemA().Calls(0), 4) << "the failing item runs as often as its entry said when the run began";
  EXPECT_TRUE(InOrder(host.Events(0), {"body 0 PASS 0 x1", "body 1 FAIL 5 x3", "result 105 Focus NG",
                                       "end 105 Focus NG FAIL", "draw 105 Focus NG"}))
      << testing::PrintToString(host.Events(0));
  ASSERT_EQ(model.RowCount(), 1) << "the list read during the run shows once the run has ended";
  EXPECT_EQ(model.Row(0).result, "Ready");

  station.ItemA().Script(0, {0});
  const Report second = RunAgain(host, runner, 2);
  EXPECT_EQ(second.code, 0);
  EXPECT_EQ(station.ItemA().Calls(0), 1);
  ASSERT_EQ(model.RowCount(), 1);
  EXPECT_EQ(model.Row(0).result, "PASS");
}

// While the station's records cannot be written, every start is refused and counted nowhere; once they can, the
// next start tests again.
TEST_F(SiteItemLoopRuns, StartsAreRefusedWhileRecordsCannotBeWritten) {
  host.Register(0, {{"TestItemA.dll", 1}});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  host.SetRecordWriteFailure("the test log could not be written to A.csv");
  for (int run = 1; run <= 2; ++run) {
    const Report refused = RunAgain(host, runner, run);
    EXPECT_EQ(refused.code, kCodeRecordWrite);
    EXPECT_EQ(refused.label, kRecordWriteText);
  }
  EXPECT_EQ(station.ItemA().Calls(0), 0);
  EXPECT_EQ(model.Counts().total, 0) << "a refused start is no tested module";

  host.SetRecordWriteFailure("");
  station.ItemA().Script(0, {0});
  const Report tested = RunAgain(host, runner, 3);
  EXPECT_EQ(tested.code, 0);
  EXPECT_EQ(tested.label, "PASS");
  EXPECT_EQ(station.ItemA().Calls(0), 1);
  EXPECT_EQ(model.Counts().total, 1);
}

// A refused start ends like a failed run: one failing result to the handler, the view and the picture in FAIL.
TEST(SiteItemLoopRefusal, FailedPreCheckRefusesTheRunAndSendsOneFailingResult) {
  enum Fault { kNotLoaded, kVersion, kLogFolders, kRecords };
  const struct {
    Fault fault;
    const char* label;
    const char* draw;
    int code;
  } cases[] = {{kNotLoaded, "Load library Error", "draw -2 DLL Load error!!", -2},
               {kVersion, "System Version Error", "draw -1 System Version Error", -1},
               {kLogFolders, "Log Directory Error", "draw -1 Log Directory Error", -1},
               {kRecords, "Record Write Error", "draw -8 Record Write Error", -8}};
  for (const auto& c : cases) {
    TestStation station;
    station.LoadItem("TestItemA.dll");
    FakeSiteHost host(station.ErrorCodePath());
    host.Register(0, {{"TestItemA.dll", 1}});
    host.allLoaded = c.fault != kNotLoaded;
    host.systemVersionOk = c.fault != kVersion;
    host.logDirectoriesOk = c.fault != kLogFolders;
    if (c.fault == kRecords) host.SetRecordWriteFailure("the lot counts could not be written to Config.ini");
    SiteModel model;
    host.SetModel(0, &model);
    CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
    runner.StartSite(0, 0);
    ASSERT_TRUE(host.WaitForRuns(0, 1)) << c.label;
    EXPECT_EQ(model.Label(), c.label);
    EXPECT_EQ(model.Picture(), kPictureFail) << c.label;
    EXPECT_TRUE(InOrder(host.Events(0), {c.draw, std::string("result ") + std::to_string(c.code) + " " + c.label}))
        << c.label;
    ASSERT_EQ(host.Reports().size(), 1u) << c.label;
    EXPECT_EQ(runner.LastResult(), c.code) << c.label;
    EXPECT_EQ(station.ItemA().Calls(0), 0) << "a refused run calls no item: " << c.label;
    const std::vector<std::string> events = host.Events(0);
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("mark", 0) == 0; }), 0)
        << "a refused run is counted nowhere, and marked nowhere: " << c.label;
  }
}

TEST(SiteItemTimeLog, ItemTimeLogGetsOneCrLfLinePerItemButNotForPelioInit) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  FakeSiteHost host(station.ErrorCodePath());
  host.listLogFolder = station.Root();
  host.Register(1, {{"TestItemA.dll", 1}, {"TestItemA.dll", 1}, {"Pelio_INIT.dll", 1}});
  SiteModel model;
  host.SetModel(1, &model);
  {
    CTestThread runner(host, station.Record(), station.Items(), model, 1, 1);
    runner.StartSite(1, 0);
    ASSERT_TRUE(host.WaitForRuns(1, 1));
  }
  const port::clock::LocalTime now = port::clock::NowLocal();
  const std::string file = station.Root() + port::Format("/Log/ListLogTime/%04d/%02d/1.txt", now.year, now.month);
  const std::string text = qrv::test::ReadFile(file);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
}

TEST(SiteItemTimeLog, ATimeLogThatCannotBeOpenedLosesItsLineWithoutAWord) {
  TestStation station;
  station.LoadItem("TestItemA.dll");
  FakeSiteHost host(station.ErrorCodePath());
  host.listLogFolder = station.Root();
  host.Register(1, {{"TestItemA.dll", 1}});
  SiteModel model;
  host.SetModel(1, &model);
  const port::clock::LocalTime now = port::clock::NowLocal();
  std::filesystem::create_directories(
      station.Root() + port::Format("/Log/ListLogTime/%04d/%02d/1.txt", now.year, now.month));
  {
    CTestThread runner(host, station.Record(), station.Items(), model, 1, 1);
    runner.StartSite(1, 0);
    ASSERT_TRUE(host.WaitForRuns(1, 1));
  }
  EXPECT_EQ(model.Label(), "PASS");
  for (const std::string& line : TestStation::LogLines(1))
    EXPECT_EQ(line.find("time log"), std::string::npos) << line;
}

TEST_F(SiteItemLoopRuns, LotTotalPassedToTheItemIsTheCountBeforeThisRun) {
  host.Register(0, {{"TestItemA.dll", 1}});
  model.SetCounts({41, 40, 1});
  CTestThread runner(host, station.Record(), station.Items(), model, 0, 0);
  RunAgain(host, runner, 1);
  EXPECT_EQ(station.ItemA().LastLotTotal(0), 41);
  EXPECT_EQ(model.Counts().total, 42);
}

}  // namespace
