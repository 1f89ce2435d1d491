// The test items' requests against the handler peer on loopback: what the handler receives, how the
// request waits for its answer, and what the item gets back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <future>
#include <thread>

#include "port/clock.h"
#include "port/ini.h"
#include "port/text.h"
#include "protocol_packet.h"
#include "protocol_station_fixture.h"

namespace protocol_test {
namespace {

using handler::AckBehaviour;
using handler::HandlerPeer;

// Pairs what the item's request returned with every packet the handler received while that request
// ran.
template <typename R>
struct Exchanged {
  R result;
  // Collected by the handler thread in Exchange, and read only after that thread is joined.
  std::vector<std::string> packets;  // what the handler received, without '\r'
};

// Drops the 9-character head of a station packet, "$HAC" plus the five-digit id, so
// "$HAC00001FFMC@Location=3" gives "FFMC@Location=3"; a packet of 9 characters or fewer comes back
// whole.
std::string Body(const std::string& packet) { return packet.size() > 9 ? packet.substr(9) : packet; }

// Each test starts with peer_ connected to server 0, so requests to server 0 reach this handler.
class TesterRequests : public ProtocolStation {
 protected:
  // Long enough that an answered request never runs into its time-out.
  static constexpr int kTimeoutMs = 10000;
  // The id of the status inquiry that closes an exchange.
  static constexpr int kMarkerId = 99;

  // The base SetUp runs first because Connect needs the loaded table and ports; a failed
  // connection ends the test here.
  void SetUp() override {
    ProtocolStation::SetUp();
    ASSERT_TRUE(Connect(peer_, 0));
  }

  // Runs the item's request on a thread of its own while the handler serves on another and the UI
  // thread pumps the sockets.
  // After the request the handler asks the station's status: the station sends in order, so everything it
  // sent for the request (a Command of a request that timed out included) comes before that answer, and a
  // late answer of the handler has gone out before it asks.
  template <typename F>
  auto Exchange(F request) -> Exchanged<decltype(request())> {
    // Tells the handler thread to stop serving request packets and start the closing status
    // inquiry.
    std::atomic<bool> done{false};
    // Set by the handler thread once it has finished, so the UI thread knows when to stop pumping.
    std::atomic<bool> finished{false};
    bool markerAnswered = false;
    std::vector<std::string> packets;
    std::thread handler([&] {
      // Serves in 10 ms polls, so the flag is checked often while the request is still waiting.
      while (!done.load())
        if (auto packet = peer_.ServeNext(10)) packets.push_back(*packet);
      // If the inquiry cannot be sent, markerAnswered stays false and the expectation below fails.
      if (peer_.SendRaw(HandlerPeer::CommandPacket(kMarkerId, 'I', "IOT", ""))) {
        // Any packet before the answer to id kMarkerId still belongs to the request, for example a
        // Command the station sent just before its request timed out.
        while (auto packet = peer_.ServeNext(kWaitMs)) {
          if (IsStatusAnswer(*packet, kMarkerId)) {
            markerAnswered = true;
            break;
          }
          packets.push_back(*packet);
        }
      }
      finished = true;
    });
    // Runs the request while the handler thread serves in parallel; the request's return type
    // fixes the type of Exchanged.
    auto result = OnOtherThread(std::move(request));
    // Set only after the request has returned, so the serve loop above does not stop while the
    // request still waits for its answer.
    done = true;
    // The station answers the inquiry only while the UI thread pumps its sockets, which is why
    // this waits with PumpUntil and not with a plain join.
    EXPECT_TRUE(PumpUntil([&] { return finished.load(); })) << "the handler's side ended its exchange";
    // After the join, packets and markerAnswered are safe to read on this thread.
    handler.join();
    EXPECT_TRUE(markerAnswered) << "the status inquiry after the request was not answered";
    return {result, packets};
  }

  // Starts a test on site 0 with a start command under id 90, and waits until the station has
  // recorded exactly one more start.
  void StartTest() {
    const std::string sot = HandlerPeer::CommandPacket(90, 'K', "SOT", "@Site=0@Usb=0@Para=0");
    // Counted before sending, so starts made earlier in the test do not satisfy the wait.
    const auto before = Station().Starts().size();
    OnOtherThread([&] { return peer_.SendRaw(sot); });
    ASSERT_TRUE(PumpUntil([&] { return Station().Starts().size() == before + 1; }));
  }

  HandlerPeer peer_;
};

// One row of the table below: the call, the body the handler must receive and the log text of a
// pass.
struct SimpleRequest {
  const char* name;
  std::function<int(ProtocolFunctionTable*)> call;
  // Everything after the 9-character head, for example "FFMC@Location=3".
  std::string body;  // class, letters and data as the handler receives them
  const char* passText;
};

TEST_F(TesterRequests, EachRequestSendsItsCommandAndPassesOnTheHandlersAnswer) {
  // Copied into each lambda, so the calls all use the same time-out.
  const int t = kTimeoutMs;
  const std::vector<SimpleRequest> requests = {
      {"MoveCylinder", [t](auto* p) { return p->MoveCylinder(0, 3, t); }, "FFMC@Location=3", "MoveCylinder pass"},
      {"MoveFocusZ", [t](auto* p) { return p->MoveFocusZ(0, 1, 2.5, t); }, "FFLZ@UpDown=1@Location=2.500", "FocusZ pass"},
      {"MoveXY", [t](auto* p) { return p->MoveXY(0, 1.5, -2, t); }, "FFXY@X=1.500@Y=-2.000", "MoveXY pass"},
      {"MoveRotation", [t](auto* p) { return p->MoveRotation(0, 90, t, 5); }, "FFRT@Rotation=90.000@Speed=5",
       "MoveRotation pass"},
      {"MoveFocusChart", [t](auto* p) { return p->MoveFocusChart(0, 1, 2, 3, t); }, "FMFC@X=1.000@Y=2.000@Z=3.000",
       "MoveFocusChart pass"},
      {"MoveTilt", [t](auto* p) { return p->MoveTilt(0, 0.5f, -0.25f, t); }, "FTLT@X=0.500@Y=-0.250", "MoveTilt pass"},
      {"MoveTilt2", [t](auto* p) { return p->MoveTilt2(0, 2, 1.5f, t); }, "FTL2@Axis=2@Angle=1.500", "MoveTilt2 pass"},
      {"MoveTilt3", [t](auto* p) { return p->MoveTilt3(0, 1, 0.125f, 0.25f, t); }, "FTL3@Axis=1@X=0.125@Y=0.250",
       "MoveTilt3 pass"},
      {"DisPensing", [t](auto* p) { return p->DisPensing(0, t); }, "FDPS", "DisPensing pass"},
      {"GetRotateStaus", [t](auto* p) { return p->GetRotateStaus(0, t); }, "FROT", "RotateStaus pass"},
      {"SetAvisLight", [t](auto* p) { return p->SetAvisLight(0, t, 4); }, "LAVS@Channel=4", "Avis Light change pass"},
      {"SetIO_Onoff", [t](auto* p) { return p->SetIO_Onoff(0, t, 7, 1); }, "AAIO@IO=7@OnOff=1", "IO OnOff pass"},
      {"GetMoterLocation", [t](auto* p) { return p->GetMoterLocation(0, 2, t); }, "MAML@Axis=2",
       "GetMoterLocation pass"},
      {"SetTemperature", [t](auto* p) { return p->SetTemperature(0, t, 25.5f); }, "TTMS@VAL=25.50",
       "SetTemperature pass"},
      {"GetVision", [t](auto* p) { return p->GetVision(0, t); }, "MVIS", "GetVision pass"},
      {"SetEmergency", [t](auto* p) { return p->SetEmergency(0, t); }, "KEMO", "EMO pass"},
  };
  // The station numbers its commands on this connection from 1, one per request; the handler's
  // status inquiries do not use these ids.
  int id = 1;
  for (const auto& request : requests) {
    // Every row runs through its own exchange, so each sees only its own single packet.
    const auto got = Exchange([&] { return request.call(table_); });
    EXPECT_EQ(got.result, 1) << request.name;
    ASSERT_EQ(got.packets.size(), 1u) << request.name;
    // For the first row this expects "$HAC00001FFMC@Location=3".
    EXPECT_EQ(got.packets[0], port::Format("$HAC%05d", id++) + request.body) << request.name;
    EXPECT_TRUE(Station().LogHas(std::string("0: ") + request.passText)) << request.name;
  }
  // MoveFocusZ also logs its location with three decimals.
  EXPECT_TRUE(Station().LogHas("0: Move focus Location 2.500."));
  // Of all sixteen requests, the panel received exactly one command, STOP.
  EXPECT_EQ(Station().PanelCommands(), std::vector<std::string>{"STOP"});
}

TEST_F(TesterRequests, AnswersFillTheRecordsTheItemsRead) {
  // The motor values checked below are the handler's own answer values, not values sent by the
  // request.
  EXPECT_EQ(Exchange([&] { return table_->GetMoterLocation(0, 2, kTimeoutMs); }).result, 1);
  const MoterLocationInfo* motor = table_->GetMoterLocationInfo(0);
  ASSERT_NE(motor, nullptr);
  EXPECT_EQ(motor->Axis, 2);
  EXPECT_DOUBLE_EQ(motor->X, 1.25);
  EXPECT_DOUBLE_EQ(motor->Y, -2.5);
  EXPECT_DOUBLE_EQ(motor->Z, 0.75);

  EXPECT_EQ(Exchange([&] { return table_->GetVision(0, kTimeoutMs); }).result, 1);
  const VisionData* vision = table_->GetVisionData(0);
  EXPECT_DOUBLE_EQ(vision->X_POS, 10.5);
  EXPECT_DOUBLE_EQ(vision->Y_POS, -3.25);
  EXPECT_DOUBLE_EQ(vision->ANGLE, 0.5);
  EXPECT_EQ(vision->RECEIVE_DATA, 1);
  EXPECT_EQ(vision->RESULT, 1);

  // GetTemperature returns the temperature itself rather than a pass flag.
  EXPECT_FLOAT_EQ(Exchange([&] { return table_->GetTemperature(0, kTimeoutMs); }).result, 36.5f);

  // Only OnOff[0] is set; the value-initialised OnOff[1] is sent as 0, giving "OnOff=1,0,".
  AvisLightValueInfo ask{};
  ask.COUNT = 2;
  ask.Channel[0] = 3;
  ask.Channel[1] = 5;
  ask.OnOff[0] = 1;
  const auto avis = Exchange([&] { return table_->GetAvisLight(0, kTimeoutMs, &ask); });
  EXPECT_EQ(avis.result, 1);
  ASSERT_EQ(avis.packets.size(), 1u);
  // Each list item is followed by a comma, the last one included.
  EXPECT_EQ(Body(avis.packets[0]), "LAVG@COUNT=2@Channel=3,5,@OnOff=1,0,");
  const AvisLightValueInfo* lights = table_->GetAvisLightValueInfo(0);
  // substr(4, 5) takes the five id digits of the command, which the record keeps as its ID.
  EXPECT_EQ(std::string(lights->ID), avis.packets[0].substr(4, 5));
  EXPECT_EQ(lights->COUNT, 2);
  EXPECT_EQ(lights->Channel[1], 5);
  EXPECT_EQ(lights->OnOff[0], 1);

  const std::string symbols[] = {"A", "B"};
  const double values[] = {1, 2};
  const auto step = Exchange([&] { return table_->MoveStep(0, 3, 2, symbols, values, kTimeoutMs); });
  EXPECT_EQ(step.result, 1);
  // Step data goes out with six decimals, each item followed by a comma.
  EXPECT_EQ(Body(step.packets.at(0)), "FSTP@STEP=3@COUNT=2@SYMBOL=A,B,@DATA=1.000000,2.000000,");
  const MoveStepData* stepData = table_->GetMoveStepData(0);
  EXPECT_EQ(stepData->STEP, 3);
  EXPECT_EQ(stepData->COUNT, 2);
  EXPECT_STREQ(stepData->SYMBOL[1], "B");
  EXPECT_DOUBLE_EQ(stepData->DATA[1], 2.0);
  // The handler answers RET=7, and MoveStep returns that RET as it stands rather than 1 or 0; a
  // count of 0 with null arrays is accepted.
  peer_.SetBehaviour('F', "STP", {AckBehaviour::Kind::Answer, 0, "@RET=7@STEP=1@COUNT=0"});
  EXPECT_EQ(Exchange([&] { return table_->MoveStep(0, 1, 0, nullptr, nullptr, kTimeoutMs); }).result, 7);
}

TEST_F(TesterRequests, PublicDataGoesToTheHandlerAndComesBack) {
  // The handler answers for slot 2, the slot the requests below use.
  peer_.Values().publicLocation = 2;
  const auto set = Exchange([&] { return table_->SetPublicData(0, kTimeoutMs, 2, "LENS", "L-42"); });
  EXPECT_EQ(set.result, 1);
  // The slot travels in the handler's answer, not in the request body.
  EXPECT_EQ(Body(set.packets.at(0)), "MPUS@KEY=LENS@DATA=L-42");
  int error = -1;
  const auto got = Exchange([&] { return table_->GetPublicData(0, kTimeoutMs, 2, "LENS", &error); });
  EXPECT_EQ(Body(got.packets.at(0)), "MPUG@KEY=LENS");
  EXPECT_EQ(got.result, "L-42");
  EXPECT_EQ(error, 0);
  // Keys are matched case by case: "lens" finds nothing, which gives "Error - NULL" and error 2.
  EXPECT_EQ(Exchange([&] { return table_->GetPublicData(0, kTimeoutMs, 2, "lens", &error); }).result, "Error - NULL");
  EXPECT_EQ(error, 2);
  // A stored value of "NULL" gives the same result as a key that is missing.
  peer_.Values().publicData["CHART"] = "NULL";
  EXPECT_EQ(Exchange([&] { return table_->GetPublicData(0, kTimeoutMs, 2, "CHART", &error); }).result, "Error - NULL");
  EXPECT_EQ(error, 2);
}

// One handler misbehaviour, the time-out of the request and the result MoveXY must return.
struct Misbehaviour {
  const char* name;
  AckBehaviour behaviour;
  int timeoutMs;
  int expected;
};

TEST_F(TesterRequests, LateRepeatedAndRefusingAnswers) {
  const std::vector<Misbehaviour> cases = {
      {"RET 0, then RET 1 within the time-out", {AckBehaviour::Kind::RetZeroThenOne, 100, std::nullopt}, kTimeoutMs, 1},
      {"only RET 0 runs into the time-out", {AckBehaviour::Kind::Answer, 0, "@RET=0"}, 300, 0},
      {"RET 2 is no pass", {AckBehaviour::Kind::Answer, 0, "@RET=2"}, 300, 0},
      {"late, within the time-out", {AckBehaviour::Kind::Late, 50, std::nullopt}, kTimeoutMs, 1},
  };
  for (const auto& c : cases) {
    // The same request key is set again in every case, so each case replaces the behaviour of the
    // one before.
    peer_.SetBehaviour('F', "FXY", c.behaviour);
    EXPECT_EQ(Exchange([&] { return table_->MoveXY(0, 1, 1, c.timeoutMs); }).result, c.expected) << c.name;
  }
  // Late, after the time-out: the handler answers only once the request has given up on the station's clock,
  // and the answer, when it comes, changes nothing.
  peer_.SetBehaviour('F', "FXY", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  {
    // Inside this scope the station's clock is virtual, so the 100 ms time-out runs out without
    // the test waiting for it in real time.
    port::clock::VirtualTimeScope virtualTime;
    const auto late = Exchange([&] { return table_->MoveXY(0, 1, 1, 100); });
    EXPECT_EQ(late.result, 0);
    ASSERT_EQ(late.packets.size(), 1u);
    EXPECT_TRUE(Station().LogHas("0: MoveXY fail - timeout!"));
    // The handler answers the timed-out command only now, with RET=1.
    ASSERT_TRUE(OnOtherThread([&] { return peer_.Acknowledge(late.packets[0], "@RET=1"); }));
    // The late answer, with type 'A' going from handler to station, is only logged; late.result
    // stayed 0.
    const std::string answer = "$THA" + late.packets[0].substr(4, 5) + "FFXY@RET=1";
    EXPECT_TRUE(PumpUntil([&] { return Station().LogHas(answer); })) << answer;
  }
  // Any answer of the IO request counts, whatever its RET.
  peer_.SetBehaviour('A', "AIO", {AckBehaviour::Kind::Answer, 0, "@RET=0"});
  // SetIO_Onoff passes on any answer, even one with RET=0.
  EXPECT_EQ(Exchange([&] { return table_->SetIO_Onoff(0, kTimeoutMs, 1, 0); }).result, 1);
}

TEST_F(TesterRequests, AMissingAnswerTimesOutOnTheStationClock) {
  // All four requests below get no answer, so each runs its full time-out.
  peer_.SetBehaviour('F', "FMC", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  peer_.SetBehaviour('T', "TMP", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  peer_.SetBehaviour('M', "PUG", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  peer_.SetBehaviour('F', "STP", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  {
    port::clock::VirtualTimeScope virtualTime;
    const int longWait = 5000;
    // The wait has run its whole time-out on the station's clock, which only a wait on that clock moves.
    const auto onTheStationClock = [&](auto request) {
      const auto before = port::clock::Now();
      auto result = Exchange(request).result;
      EXPECT_GE(port::clock::ElapsedMs(before), longWait);
      return result;
    };
    // The failure value differs by request: 0 here, 0.0 for the temperature, a text with error 3
    // for public data and -1 for MoveStep.
    EXPECT_EQ(onTheStationClock([&] { return table_->MoveCylinder(0, 1, longWait); }), 0);
    EXPECT_FLOAT_EQ(onTheStationClock([&] { return table_->GetTemperature(0, longWait); }), 0.0f);
    int error = -1;
    EXPECT_EQ(onTheStationClock([&] { return table_->GetPublicData(0, longWait, 1, "K", &error); }), "Error - Timeout");
    EXPECT_EQ(error, 3);
    EXPECT_EQ(onTheStationClock([&] { return table_->MoveStep(0, 1, 0, nullptr, nullptr, longWait); }), -1);
  }
  EXPECT_TRUE(Station().LogHas("0: MoveCylinder fail - timeout!"));
  EXPECT_TRUE(Station().LogHas("0: GetTemperature fail - timeout!"));
  // GetPublicData logs its time-out under the name PublicReceiveData.
  EXPECT_TRUE(Station().LogHas("0: PublicReceiveData fail - timeout!"));
  EXPECT_TRUE(Station().LogHas("0: MoveStep fail - timeout!"));
}

TEST_F(TesterRequests, StopAllEndsAWaitAtOnceWithoutAFailText) {
  peer_.SetBehaviour('F', "FMC", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  std::atomic<bool> sent{false};
  // Presses the stop button only once the handler has received the command, so the request is
  // already waiting.
  std::thread operatorStop([&] {
    EXPECT_TRUE(qrv::test::WaitUntil([&] { return sent.load(); }, [](bool held) { return held; }));
    record_->SetStopButtonFlag(1);
  });
  std::atomic<bool> done{false};
  std::thread handler([&] {
    while (!done.load()) {
      // A packet served means the station's command has arrived.
      if (peer_.ServeNext(10)) sent = true;
    }
  });
  // The 60 s time-out would fail this test by running too long if the stop flag did not end the
  // wait.
  const int result = OnOtherThread([&] { return table_->MoveCylinder(0, 1, 60000); });
  done = true;
  handler.join();
  operatorStop.join();
  EXPECT_EQ(result, 0);
  // A wait that ran out instead would have written its fail text.
  EXPECT_TRUE(Station().LogHas("0: MoveCylinder Start"));
  EXPECT_FALSE(Station().LogHas("MoveCylinder fail - timeout!"));
  // While the flag stays set, a request ends at once.
  EXPECT_EQ(Exchange([&] { return table_->DisPensing(0, 60000); }).result, 0);
  // The temperature request looks at its time before the stop flag: a wait whose time ran out still says so.
  peer_.SetBehaviour('T', "TMP", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  // With a time-out of 0 and the stop flag set, the time-out text is still logged, because the
  // time is checked first.
  EXPECT_FLOAT_EQ(Exchange([&] { return table_->GetTemperature(0, 0); }).result, 0.0f);
  EXPECT_TRUE(Station().LogHas("0: GetTemperature fail - timeout!"));
}

TEST_F(TesterRequests, FocusConeLoadResultIsKeptUntilTheNextStart) {
  const auto ack = OnOtherThread([&] {
    // The handler sends the load result on its own accord, and the station answers it with the
    // same id and RET.
    peer_.SendRaw(HandlerPeer::CommandPacket(31, 'F', "FLR", "@RET=1"));
    return peer_.ReadPacket(kWaitMs);
  });
  ASSERT_TRUE(ack.has_value());
  // Type 'A' from station to handler, id 31, with the RET echoed.
  EXPECT_EQ(*ack, "$HAA00031FFLR@RET=1");
  // The stored result is returned at once, without sending a packet.
  const auto got = Exchange([&] { return table_->GetLoadResult(0, kTimeoutMs); });
  EXPECT_EQ(got.result, 1);
  EXPECT_TRUE(got.packets.empty());
  // A new start clears the stored result, so the next request has to wait for a fresh one.
  StartTest();
  port::clock::VirtualTimeScope virtualTime;
  // With no result stored and none sent, the request times out on the virtual clock.
  EXPECT_EQ(Exchange([&] { return table_->GetLoadResult(0, 5000); }).result, 0);
  EXPECT_TRUE(Station().LogHas("0: Focus Cone Load fail - timeout!"));
}

// Values out of range or texts that would break a packet are refused before anything is sent.
TEST_F(TesterRequests, MalformedRequestsAreRefusedAndSendNothing) {
  int error = -1;
  AvisLightValueInfo tooMany{};
  tooMany.COUNT = 11;
  const std::string symbols[] = {"A,B", "C"};
  const double values[] = {1, 2};
  const auto got = Exchange([&] {
    std::vector<std::string> results;
    // Slots 8 and -1 are refused, while slots 0 and 2 are accepted elsewhere in these tests.
    results.push_back(std::to_string(table_->SetPublicData(0, 100, 8, "K", "D")));
    results.push_back(std::to_string(table_->SetPublicData(0, 100, -1, "K", "D")));
    // A key with '@' or data with '\r' could break a packet, so both are refused.
    results.push_back(std::to_string(table_->SetPublicData(0, 100, 0, "K@RET=1", "D")));
    results.push_back(std::to_string(table_->SetPublicData(0, 100, 0, "K", "D\r$HAC")));
    // A refused GetPublicData gives "Error - Request refused" and error 1.
    const std::string refused = table_->GetPublicData(0, 100, 8, "K", &error);
    results.push_back(refused + " " + std::to_string(error));
    // A count of 11 and a null record are both refused with 0.
    results.push_back(std::to_string(table_->GetAvisLight(0, 100, &tooMany)));
    results.push_back(std::to_string(table_->GetAvisLight(0, 100, nullptr)));
    // MoveStep refuses a count of 11 or -1, a symbol holding a comma (as in "A,B") and null arrays
    // with a count of 2, returning -1 each time.
    results.push_back(std::to_string(table_->MoveStep(0, 1, 11, symbols, values, 100)));
    results.push_back(std::to_string(table_->MoveStep(0, 1, -1, symbols, values, 100)));
    results.push_back(std::to_string(table_->MoveStep(0, 1, 2, symbols, values, 100)));
    results.push_back(std::to_string(table_->MoveStep(0, 1, 2, nullptr, nullptr, 100)));
    return results;
  });
  EXPECT_EQ(got.result, (std::vector<std::string>{"0", "0", "0", "0", "Error - Request refused 1", "0", "0", "-1",
                                                  "-1", "-1", "-1"}));
  // Every check happens before sending, so the handler received nothing at all.
  EXPECT_TRUE(got.packets.empty());
}

TEST_F(TesterRequests, EveryEntryGivesItsFailureValueWithoutAServer) {
  // Neither -1 nor 4 nor 77 names one of the four servers, indices 0 to 3.
  for (const int server : {-1, 4, 77}) {
    int error = -1;
    EXPECT_EQ(table_->MoveCylinder(server, 1, 10), 0);
    EXPECT_EQ(table_->MoveXY(server, 1, 1, 10), 0);
    EXPECT_EQ(table_->SetEmergency(server, 10), 0);
    EXPECT_EQ(table_->GetLoadResult(server, 10), 0);
    EXPECT_EQ(table_->GetVision(server, 10), 0);
    EXPECT_EQ(table_->GetAvisLight(server, 10, nullptr), 0);
    EXPECT_FLOAT_EQ(table_->GetTemperature(server, 10), 0.0f);
    EXPECT_EQ(table_->SetPublicData(server, 10, 0, "K", "D"), 0);
    // Without a server, GetPublicData gives its own text and error 1.
    EXPECT_EQ(table_->GetPublicData(server, 10, 0, "K", &error), "Error - Server NULL");
    EXPECT_EQ(error, 1);
    EXPECT_EQ(table_->MoveStep(server, 1, 0, nullptr, nullptr, 10), -1);
    EXPECT_EQ(table_->GetMoveStepData(server), nullptr);
    EXPECT_EQ(table_->GetVisionData(server), nullptr);
    EXPECT_EQ(table_->GetMoterLocationInfo(server), nullptr);
    EXPECT_EQ(table_->GetAvisLightValueInfo(server), nullptr);
    EXPECT_EQ(table_->GetMesData(server), nullptr);
  }
  // No request without a server reaches the panel.
  EXPECT_TRUE(Station().PanelCommands().empty());
}

// The handler's answers are bounded to the records whatever their counts and lengths.
TEST_F(TesterRequests, OversizedAnswersAreBoundedToTheirRecords) {
  std::string channels;
  // 50 items from "0," to "49,", more than the record holds.
  for (int i = 0; i < 50; ++i) channels += std::to_string(i) + ",";
  peer_.SetBehaviour('L', "AVG", {AckBehaviour::Kind::Answer, 0, "@RET=1@COUNT=50@Channel=" + channels + "@OnOff=" + channels});
  AvisLightValueInfo ask{};
  EXPECT_EQ(Exchange([&] { return table_->GetAvisLight(0, kTimeoutMs, &ask); }).result, 1);
  // The answered COUNT of 50 is cut to the record's capacity.
  EXPECT_EQ(table_->GetAvisLightValueInfo(0)->COUNT, kAvisLightChannels);
  // Entries are filled in answer order up to that bound, so index 9 holds 9.
  EXPECT_EQ(table_->GetAvisLightValueInfo(0)->OnOff[9], 9);

  const std::string longSymbol(100, 's');
  peer_.SetBehaviour('F', "STP", {AckBehaviour::Kind::Answer, 0,
                                  "@RET=1@STEP=1@COUNT=99@SYMBOL=" + longSymbol + ",x@DATA=1.5,2.5"});
  EXPECT_EQ(Exchange([&] { return table_->MoveStep(0, 1, 0, nullptr, nullptr, kTimeoutMs); }).result, 1);
  const MoveStepData* step = table_->GetMoveStepData(0);
  EXPECT_EQ(step->COUNT, kMoveStepItems);
  // The 100-character symbol is cut to 63 characters.
  EXPECT_EQ(std::string(step->SYMBOL[0]), std::string(63, 's'));
  EXPECT_STREQ(step->SYMBOL[1], "x");
  EXPECT_DOUBLE_EQ(step->DATA[1], 2.5);
  // COUNT is bounded to kMoveStepItems even though only two items came; entries past the answer
  // stay 0.0.
  EXPECT_DOUBLE_EQ(step->DATA[2], 0.0);

  // A public-data answer for a slot that does not exist is ignored: the request runs into its time-out.
  peer_.Values().publicLocation = 8;
  port::clock::VirtualTimeScope virtualTime;
  EXPECT_EQ(Exchange([&] { return table_->SetPublicData(0, 5000, 0, "K", "D"); }).result, 0);
  EXPECT_TRUE(Station().LogHas("0: Public data answer ignored : LOCATION 8"));
}

struct ChartCase {
  // Each character is "0" or "1" for one check box, in this order.
  const char* boxes;  // X_INVERSE, Y_INVERSE, XY_CHANGE
  const char* moveXY;
  const char* moveFocusChart;
};

// The chart check boxes: "XY Change" swaps first, then each "Inverse" negates its axis of the result;
// Z is never changed.
TEST_F(TesterRequests, ChartOptionsTurnTheChartMoves) {
  // For example "111": (1.5, -2) is swapped to (-2, 1.5), X inverted gives (2, 1.5), Y inverted
  // gives (2, -1.5).
  const std::vector<ChartCase> cases = {
      {"000", "FFXY@X=1.500@Y=-2.000", "FMFC@X=1.500@Y=-2.000@Z=3.000"},
      {"001", "FFXY@X=-2.000@Y=1.500", "FMFC@X=-2.000@Y=1.500@Z=3.000"},
      {"100", "FFXY@X=-1.500@Y=-2.000", "FMFC@X=-1.500@Y=-2.000@Z=3.000"},
      {"010", "FFXY@X=1.500@Y=2.000", "FMFC@X=1.500@Y=2.000@Z=3.000"},
      {"101", "FFXY@X=2.000@Y=1.500", "FMFC@X=2.000@Y=1.500@Z=3.000"},
      {"111", "FFXY@X=2.000@Y=-1.500", "FMFC@X=2.000@Y=-1.500@Z=3.000"},
  };
  // The model settings file under the fixture's folder, where the chart check boxes are read from.
  const std::string ini = (folder_ / "Ref" / "Model" / "Protocol.ini").string();
  for (const auto& c : cases) {
    const std::string boxes = c.boxes;
    port::ini::WriteString(ini, "CHART", "X_INVERSE", boxes.substr(0, 1).c_str());
    port::ini::WriteString(ini, "CHART", "Y_INVERSE", boxes.substr(1, 1).c_str());
    port::ini::WriteString(ini, "CHART", "XY_CHANGE", boxes.substr(2, 1).c_str());
    // Reloading makes the station read the new boxes; it also drops the connection, so the peer
    // connects again.
    Resolve<LoadOnDelete_Fn>("Load_OnDelete")(record_.get());
    table_ = Resolve<LoadProtocol_Fn>("Load_Protocol")(record_.get(), &module_);
    ASSERT_TRUE(Connect(peer_, 0)) << c.boxes;
    const auto xy = Exchange([&] { return table_->MoveXY(0, 1.5, -2, kTimeoutMs); });
    const auto chart = Exchange([&] { return table_->MoveFocusChart(0, 1.5f, -2.0f, 3.0f, kTimeoutMs); });
    EXPECT_EQ(Body(xy.packets.at(0)), c.moveXY) << c.boxes;
    EXPECT_EQ(Body(chart.packets.at(0)), c.moveFocusChart) << c.boxes;
  }
}

// Two sites ask their own handlers at once; each answer lands in its own server's record.
TEST_F(TesterRequests, SitesOnTwoServersWaitAtTheSameTime) {
  HandlerPeer second;
  ASSERT_TRUE(Connect(second, 1));
  // Site A's answer comes 100 ms late, so the two waits overlap.
  peer_.SetBehaviour('M', "AML", {AckBehaviour::Kind::Late, 100, std::nullopt});
  // Only the second handler answers with this X, which shows whose answer reached each record.
  second.Values().motorX = 99.5;
  std::atomic<bool> done{false};
  auto serve = [&done](HandlerPeer& peer) {
    return std::thread([&] {
      while (!done.load()) peer.ServeNext(10);
    });
  };
  std::thread handlerA = serve(peer_);
  std::thread handlerB = serve(second);
  const auto results = OnOtherThread([&] {
    // Each site calls from its own thread, and both wait at the same time.
    auto siteA = std::async(std::launch::async, [&] { return table_->GetMoterLocation(0, 1, kTimeoutMs); });
    auto siteB = std::async(std::launch::async, [&] { return table_->GetMoterLocation(1, 2, kTimeoutMs); });
    return std::make_pair(siteA.get(), siteB.get());
  });
  done = true;
  handlerA.join();
  handlerB.join();
  EXPECT_EQ(results, std::make_pair(1, 1));
  // Server 0 keeps axis 1 and its handler's X, unaffected by server 1's answer.
  EXPECT_EQ(table_->GetMoterLocationInfo(0)->Axis, 1);
  EXPECT_DOUBLE_EQ(table_->GetMoterLocationInfo(0)->X, 1.25);
  EXPECT_EQ(table_->GetMoterLocationInfo(1)->Axis, 2);
  EXPECT_DOUBLE_EQ(table_->GetMoterLocationInfo(1)->X, 99.5);
}

// Closing the servers ends a request that waits on one of them, so nothing waits on a line that is gone.
TEST_F(TesterRequests, UnloadEndsAWaitingRequest) {
  peer_.SetBehaviour('F', "FMC", {AckBehaviour::Kind::Silent, 0, std::nullopt});
  std::atomic<bool> sent{false};
  std::atomic<bool> done{false};
  std::thread handler([&] {
    while (!done.load()) {
      if (peer_.ServeNext(10)) sent = true;
    }
  });
  auto item = std::async(std::launch::async, [&] { return table_->MoveCylinder(0, 1, 60000); });
  // Unloads only after the command has reached the handler, so the request is sure to be waiting.
  ASSERT_TRUE(PumpUntil([&] { return sent.load(); }));
  Resolve<LoadOnDelete_Fn>("Load_OnDelete")(record_.get());
  ASSERT_TRUE(PumpUntil([&] { return item.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  // The request ends with its failure value once the servers close.
  EXPECT_EQ(item.get(), 0);
  done = true;
  handler.join();
  // No time-out text: the wait ended through the unload, not through its 60 s time-out.
  EXPECT_FALSE(Station().LogHas("MoveCylinder fail - timeout!"));
}

}  // namespace
}  // namespace protocol_test
