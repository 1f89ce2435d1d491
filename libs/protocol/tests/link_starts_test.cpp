// The starts of four handler servers driven by seeded random sequences of what a line does: single and dual starts
// on every port (the status asked before most of them, not all), starts naming a busy site or the same site twice,
// sites ending their runs in any order, a pair's half reporting before or after the other, ends of test,
// reconnects, a start still in the worker when its connection closed, a server closed and opened again, Simulation
// Mode on and off, a test item's pair code, and the station's close. The station's sites are a model of the site
// runners (one run and one kept start each; a kept start replaced is dropped); the line, its dispatcher, its
// ledger and its reports are the library's own, and the handler's ends are local sockets. After every event:
// - each start accepted on a connection that still lives gets at most one result, with its own barcode, on that
//   connection, and none once refused; at the end, exactly one;
// - the status answers Ready only while no start of its connection is without its result or still under way;
// - no start is both refused and taken by a site;
// - every wait for a pair's result ends.
// A failing sequence prints its seed; QRV_LINK_SEED=<seed> runs that one alone, QRV_LINK_SEEDS=<n> more of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QRV_Exports.h"
#include "QRV_LinkStart.h"
#include "QRV_PairStart.h"
#include "QRV_PlatformMemory.h"
#include "handler/handler_peer.h"
#include "mes_grids.h"
#include "packet_dispatcher.h"
#include "port/text.h"
#include "result_report.h"
#include "server_line.h"

namespace {

using protocol::LinkId;
using protocol::StartNumber;

constexpr int kPorts = 4;
constexpr int kSites = 8;
constexpr int kStopCode = 999;
constexpr int kFailCode = 108;
constexpr int kEvents = 3000;
// Seeds that once failed, each run first: every fault they found stays found.
constexpr std::uint32_t kFoundSeeds[] = {1};
constexpr std::uint32_t kFirstSeed = 20261214;
constexpr int kSeedsInCi = 8;

// One handler connection: the handler's end of a local socket pair, the station's end handed to the line.
struct HandlerEnd {
  int fd = -1;
  LinkId link = protocol::kNoLink;
  std::string unread;
  int nextId = 1;
  ~HandlerEnd() {
    if (fd >= 0) ::close(fd);
  }
};

// A start as the handler sent it, and what came of it.
struct SentStart {
  int port = 0;
  LinkId link = protocol::kNoLink;
  int id = 0;
  std::string bcd;
  bool dual = false;
  StartNumber number = protocol::kNoStart;  // the line's number, when the line passed it to the sites
  bool taken = false;                       // a site ran it or kept it
  bool refused = false;                     // its handler heard the refusal
  int results = 0;                          // result notices heard with its barcode
  std::optional<int> singleCode;            // a single start's run's code, once its site reported
};

struct SiteRun {
  int port = 0;
  StartNumber start = protocol::kNoStart;
};

// A site runs one start and keeps one more for after its run. A run reports its result, then (a half of a pair
// once the pair's result is out) writes its record and count, and only then is over.
struct Site {
  enum class Phase { Testing, WaitingPair, Recording };
  std::optional<SiteRun> running;
  std::optional<SiteRun> kept;
  Phase phase = Phase::Testing;
  bool stopped = false;  // an end of test reached the run under way
};

class LinkStarts;
LinkStarts* g_station = nullptr;

class LinkStarts {
 public:
  explicit LinkStarts(std::uint32_t seed) : rng_(seed) {
    record_.m_nSiteCount = kSites;
    record_.m_nPara = kPorts;
    for (int port = 0; port < kPorts; ++port) {
      lines_[port] = std::make_shared<protocol::ServerLine>(port, &record_, 'A');
      lines_[port]->SetSendPause(std::chrono::milliseconds(0));
      dispatchers_[port] = std::make_unique<protocol::PacketDispatcher>(lines_[port], simulation_, mes_);
    }
    g_station = this;
  }
  ~LinkStarts() { g_station = nullptr; }

  // The failures seen, in order; empty when every rule held.
  const std::vector<std::string>& Failures() const { return failures_; }
  std::string Trail() const {
    std::string trail;
    for (const std::string& event : trail_) trail += "  " + event + "\n";
    return trail;
  }

  void Run(int events) {
    for (int port = 0; port < kPorts; ++port) Connect(port);
    for (int i = 0; i < events && failures_.empty(); ++i) Step();
    if (failures_.empty() && Chance(2)) StationCloses();
    if (failures_.empty()) Drain();
  }

  // --- the station's side, as the fake exports of the main program see it
  void NoteLinkStart(int site, int server, StartNumber start) {
    if (current_) current_->number = start;
    noted_[site][server] = start;
  }
  int TakeStart(int site, int server) {
    if (refuseStarts_ || site < 0 || site >= kSites) return -1;
    Take(site, server, noted_[site][server]);
    return 0;
  }
  int TakePair(int left, int right, int server) {
    if (refuseStarts_ || left == right || left < 0 || right < 0 || left >= kSites || right >= kSites) return -1;
    Take(left, server, noted_[left][server]);
    Take(right, server, noted_[right][server]);
    return 0;
  }

 private:
  bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(rng_) == 1; }
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng_); }

  void Fail(const std::string& what) { failures_.push_back(what); }
  void Note(const std::string& event) {
    trail_.push_back(event);
    if (trail_.size() > 60) trail_.pop_front();
  }

  // One event, each kind as often as its weight says.
  void Step() {
    const int port = Pick(kPorts);
    const int site = Pick(kSites);
    const std::pair<int, std::function<void()>> events[] = {
        {28, [&] { HandlerStarts(port, true); }},
        {7, [&] { HandlerStarts(port, false); }},
        {3, [&] { StationRefusesStart(port); }},
        {22, [&] { SiteEnds(site); }},
        {12, [&] { SiteRecords(site); }},
        {6, [&] { AskStatus(port); }},
        {3, [&] { Connect(port); }},
        {3, [&] { Disconnect(port); }},
        {2, [&] { EndOfTest(port); }},
        {2, [&] { LateStart(port); }},
        {1, [&] { ServerClosesAndOpens(port); }},
        {5, [&] { lines_[port]->ledger.SetPairCode(Chance(2) ? 0 : 7); }},
        {1, [&] { ToggleSimulation(); }},
    };
    int total = 0;
    for (const auto& event : events) total += event.first;
    int pick = Pick(total);
    for (const auto& [weight, event] : events) {
      if (pick < weight) {
        event();
        break;
      }
      pick -= weight;
    }
    ReleaseEndedWaits();
    ReadAll();
  }

  void ToggleSimulation() {
    simulation_ = !simulation_.load();
    Note(simulation_ ? "simulation on" : "simulation off");
  }

  // The station does not take the start (its items are loading, or it closes).
  void StationRefusesStart(int port) {
    refuseStarts_ = true;
    HandlerStarts(port, true);
    refuseStarts_ = false;
  }

  // --- the handler's side
  void Connect(int port) {
    Disconnect(port);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return Fail("no socket pair");
    auto end = std::make_unique<HandlerEnd>();
    end->fd = pair[0];
    ::fcntl(end->fd, F_SETFL, O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
    end->link = lines_[port]->Attach(Token(port), pair[1]);
    ::close(pair[1]);  // the line keeps a duplicate of its own
    Note(port::Format("port %d connects: link %llu", port, static_cast<unsigned long long>(end->link)));
    ends_[port] = std::move(end);
  }

  void Disconnect(int port) {
    if (!ends_[port]) return;
    ReadAll();
    closedLinks_[port] = ends_[port]->link;
    lines_[port]->Detach(Token(port));
    Note(port::Format("port %d closes link %llu", port, static_cast<unsigned long long>(ends_[port]->link)));
    ends_[port].reset();
  }

  // The server's close and a new listen: its connection goes with it.
  void ServerClosesAndOpens(int port) {
    Note(port::Format("server %d closes and opens", port));
    lines_[port]->ledger.ServerClosed();
    Disconnect(port);
    lines_[port]->ledger.ServerOpened();
  }

  const QObject* Token(int port) const { return reinterpret_cast<const QObject*>(&tokens_[port]); }

  std::string StartPacket(int id, bool dual, int left, int right, const std::string& bcd) {
    handler::StartOfTest start;
    start.site = left;
    start.usb = dual ? Pick(3) : Pick(4);
    start.bcd = bcd;
    if (dual) start.dualRight = right;
    return handler::HandlerPeer::CommandPacket(id, 'K', "SOT", handler::HandlerPeer::StartOfTestData(start));
  }

  void HandlerStarts(int port, bool asksFirst) {
    if (!ends_[port]) return;
    if (asksFirst) AskStatus(port);
    const bool dual = Chance(3);
    const int left = Chance(40) ? kSites + 1 : Pick(kSites);
    const int right = Chance(10) ? left : Pick(kSites);
    Dispatch(port, ends_[port]->link, dual, left, right);
  }

  // A start the worker takes after its handler's connection closed (it came just before the close).
  void LateStart(int port) {
    if (closedLinks_[port] == protocol::kNoLink) return;
    Dispatch(port, closedLinks_[port], Chance(3), Pick(kSites), Pick(kSites));
  }

  void Dispatch(int port, LinkId link, bool dual, int left, int right) {
    const int id = ends_[port] && ends_[port]->link == link ? ends_[port]->nextId++ : 90000;
    SentStart sent;
    sent.port = port;
    sent.link = link;
    sent.id = id;
    sent.bcd = port::Format("B%06d", ++barcodes_);
    sent.dual = dual;
    Note(port::Format("port %d link %llu starts %s: %s %d%s", port, static_cast<unsigned long long>(link),
                      sent.bcd.c_str(), dual ? "pair" : "site", left, dual ? port::Format("+%d", right).c_str() : ""));
    const bool busy = LinkBusy(port, link);
    auto& stored = starts_[sent.bcd] = sent;
    current_ = &stored;
    dispatchers_[port]->DispatchPacket(StartPacket(id, dual, left, right, sent.bcd), link);
    current_ = nullptr;
    // Outside Simulation Mode a connection takes a start exactly when nothing of it is under way.
    const bool takeable = !busy && left < kSites && !(dual && left == right) && !refuseStarts_;
    if (!simulation_ && stored.taken != takeable)
      Fail(port::Format("%s was %s while its connection %s", stored.bcd.c_str(), stored.taken ? "taken" : "refused",
                        busy ? "had a start under way" : "had nothing under way"));
  }

  // Whether a start of the connection is without its result (while the connection lives to hear it) or still held
  // by a site.
  bool LinkBusy(int port, LinkId link) {
    const bool live = ends_[port] && ends_[port]->link == link;
    for (const auto& [bcd, sent] : starts_)
      if (live && sent.port == port && sent.link == link && sent.taken && sent.results == 0) return true;
    for (const Site& site : sites_) {
      for (const auto& run : {site.running, site.kept}) {
        const SentStart* sent = run ? ByNumber(run->port, run->start) : nullptr;
        if (sent && sent->port == port && sent->link == link) return true;
      }
    }
    return false;
  }

  // The answer is read at once: the rule holds for the moment it was given.
  void AskStatus(int port) {
    if (!ends_[port]) return;
    HandlerEnd& end = *ends_[port];
    const int id = end.nextId++;
    statusAsked_[port] = id;
    dispatchers_[port]->DispatchPacket(handler::HandlerPeer::CommandPacket(id, 'I', "IOT", ""), end.link);
    ReadPort(port);
  }

  void EndOfTest(int port) {
    if (!ends_[port]) return;
    Note(port::Format("port %d: end of test", port));
    dispatchers_[port]->DispatchPacket(handler::HandlerPeer::CommandPacket(ends_[port]->nextId++, 'K', "EOT", ""),
                                       ends_[port]->link);
    if (record_.GetStopButtonFlag() != 0) {
      for (Site& site : sites_)
        if (site.running) site.stopped = true;
      record_.SetStopButtonFlag(0);
    }
  }

  // --- the sites
  void Take(int site, int server, StartNumber start) {
    if (current_) current_->taken = true;
    Site& s = sites_[site];
    if (!s.running) {
      s.running = SiteRun{server, start};
      s.phase = Site::Phase::Testing;
      s.stopped = false;
      return;
    }
    if (s.kept) {
      Note(port::Format("site %d drops kept start %llu of port %d", site,
                        static_cast<unsigned long long>(s.kept->start), s.kept->port));
      protocol::DropStart(*lines_[s.kept->port], s.kept->start, site, kStopCode);
    }
    s.kept = SiteRun{server, start};
  }

  void SiteEnds(int site) {
    Site& s = sites_[site];
    if (!s.running || s.phase != Site::Phase::Testing) return;
    const int code = s.stopped ? kStopCode : Chance(3) ? kFailCode : 0;
    const SiteRun run = *s.running;
    Note(port::Format("site %d ends start %llu of port %d: %d", site, static_cast<unsigned long long>(run.start),
                      run.port, code));
    if (SentStart* sent = ByNumber(run.port, run.start); sent && !sent->dual) sent->singleCode = code;
    prototable::ResultTold told;
    protocol::ReportRunResult(*lines_[run.port], run.start, site, code, code == 0 ? "PASS" : "FAIL", told);
    s.phase = told.pending ? Site::Phase::WaitingPair : Site::Phase::Recording;
  }

  // The record and count are written: the run is over, and the kept start runs.
  void SiteRecords(int site) {
    Site& s = sites_[site];
    if (!s.running || s.phase != Site::Phase::Recording) return;
    Note(port::Format("site %d has recorded start %llu of port %d", site,
                      static_cast<unsigned long long>(s.running->start), s.running->port));
    lines_[s.running->port]->ledger.RunEnded(s.running->start, site);
    s.running = s.kept;
    s.kept.reset();
    s.stopped = false;
    s.phase = Site::Phase::Testing;
  }

  void ReleaseEndedWaits() {
    for (Site& s : sites_)
      if (s.phase == Site::Phase::WaitingPair && lines_[s.running->port]->ledger.PairOutcome(s.running->start))
        s.phase = Site::Phase::Recording;
  }

  void StationCloses() {
    Note("the station closes");
    for (auto& line : lines_) line->ledger.StationClosing(std::chrono::milliseconds(0));
    for (Site& site : sites_) site.stopped = site.running.has_value();
  }

  // Every run and kept start ends; a half that still waits then waits for ever.
  void Drain() {
    for (int round = 0; round < 4 * kSites; ++round) {
      for (int site = 0; site < kSites; ++site) SiteEnds(site);
      ReleaseEndedWaits();
      for (int site = 0; site < kSites; ++site) SiteRecords(site);
      ReadAll();
    }
    for (int site = 0; site < kSites; ++site) {
      const Site& s = sites_[site];
      if (s.running)
        Fail(port::Format("site %d still %s start %llu of port %d with nothing left to end it", site,
                          s.phase == Site::Phase::WaitingPair ? "waits for the pair of" : "runs",
                          static_cast<unsigned long long>(s.running->start), s.running->port));
    }
    for (int port = 0; port < kPorts; ++port) {
      if (!ends_[port]) continue;
      lastState_ = -1;
      AskStatus(port);
      if (lastState_ != protocol::kTesterReady)
        Fail(port::Format("port %d answers %03d with nothing under way", port, lastState_));
    }
    for (const auto& [bcd, sent] : starts_) {
      if (!ends_[sent.port] || ends_[sent.port]->link != sent.link || sent.refused) continue;
      if (sent.results != 1)
        Fail(port::Format("start %s on port %d, on a connection that still lives, got %d results", bcd.c_str(),
                          sent.port, sent.results));
    }
  }

  // --- what the handlers hear
  SentStart* ByNumber(int port, StartNumber number) {
    for (auto& [bcd, sent] : starts_)
      if (sent.port == port && sent.number == number && number != protocol::kNoStart) return &sent;
    return nullptr;
  }

  void ReadAll() {
    for (int port = 0; port < kPorts; ++port) ReadPort(port);
  }

  void ReadPort(int port) {
    if (!ends_[port]) return;
    HandlerEnd& end = *ends_[port];
    char buffer[4096];
    for (ssize_t got; (got = ::read(end.fd, buffer, sizeof buffer)) > 0;)
      end.unread.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t cr; (cr = end.unread.find('\r')) != std::string::npos;) {
      const std::string packet = end.unread.substr(0, cr);
      end.unread.erase(0, cr + 1);
      Heard(port, end, packet);
    }
  }

  void Heard(int port, const HandlerEnd& end, const std::string& text) {
    const protocol::ProtocolPacket packet(text);
    const protocol::PacketFields fields(packet.Data());
    if (packet.IsCommand('R', "RET")) return HeardResult(port, end, std::string(fields.Get("BCD")), fields.Int("RET"));
    const int id = std::atoi(std::string(packet.Id()).c_str());
    if (packet.IsCommand('K', "SOT")) return HeardRefusal(port, end, id);
    if (packet.IsCommand('I', "IOT") && id == statusAsked_[port]) HeardStatus(port, end, fields.Int("RET"));
  }

  void HeardResult(int port, const HandlerEnd& end, const std::string& bcd, int ret) {
    Note(port::Format("port %d hears the result of %s: %d", port, bcd.c_str(), ret));
    const auto found = starts_.find(bcd);
    if (found == starts_.end()) return Fail(port::Format("port %d heard a result of no start: %s", port, bcd.c_str()));
    SentStart& sent = found->second;
    if (sent.port != port || sent.link != end.link)
      return Fail(port::Format("port %d link %llu heard the result of %s, a start of port %d link %llu", port,
                               static_cast<unsigned long long>(end.link), bcd.c_str(), sent.port,
                               static_cast<unsigned long long>(sent.link)));
    if (sent.refused) Fail(port::Format("%s was refused, and then its result came", bcd.c_str()));
    if (++sent.results > 1) Fail(port::Format("%s got its result %d times", bcd.c_str(), sent.results));
    if (sent.singleCode && ret != prototable::HandlerResult(*sent.singleCode))
      Fail(port::Format("%s ran to code %d and was answered RET=%d", bcd.c_str(), *sent.singleCode, ret));
  }

  void HeardRefusal(int port, const HandlerEnd& end, int id) {
    for (auto& [bcd, sent] : starts_) {
      if (sent.port != port || sent.link != end.link || sent.id != id) continue;
      Note(port::Format("port %d hears %s refused", port, bcd.c_str()));
      sent.refused = true;
      if (sent.taken) Fail(port::Format("%s was refused after a site took it", bcd.c_str()));
      if (sent.results > 0) Fail(port::Format("%s was refused after its result", bcd.c_str()));
      return;
    }
    Fail(port::Format("port %d heard the refusal of a start it did not send (id %d)", port, id));
  }

  void HeardStatus(int port, const HandlerEnd& end, int state) {
    Note(port::Format("port %d asks the status: %03d", port, state));
    lastState_ = state;
    if (state != protocol::kTesterReady) return;
    for (const auto& [bcd, sent] : starts_)
      if (sent.port == port && sent.link == end.link && !sent.refused && sent.results == 0 && sent.number != 0)
        Fail(port::Format("port %d answered Ready while %s had no result", port, bcd.c_str()));
    for (int site = 0; site < kSites; ++site) {
      for (const auto& run : {sites_[site].running, sites_[site].kept}) {
        const SentStart* sent = run ? ByNumber(run->port, run->start) : nullptr;
        if (sent && sent->port == port && sent->link == end.link)
          Fail(port::Format("port %d answered Ready while site %d still held %s", port, site, sent->bcd.c_str()));
      }
    }
  }

  std::mt19937 rng_;
  CQRV_LoadMemory record_;
  std::atomic<bool> simulation_{false};
  protocol::MesGrids mes_{&record_};
  std::array<std::shared_ptr<protocol::ServerLine>, kPorts> lines_;
  std::array<std::unique_ptr<protocol::PacketDispatcher>, kPorts> dispatchers_;
  std::array<std::unique_ptr<HandlerEnd>, kPorts> ends_;
  std::array<char, kPorts> tokens_{};
  std::array<LinkId, kPorts> closedLinks_{};
  std::array<int, kPorts> statusAsked_{};
  std::array<Site, kSites> sites_;
  std::array<std::array<StartNumber, kPorts>, kSites> noted_{};
  std::map<std::string, SentStart> starts_;
  SentStart* current_ = nullptr;
  bool refuseStarts_ = false;
  int barcodes_ = 0;
  int lastState_ = -1;
  std::vector<std::string> failures_;
  std::deque<std::string> trail_;
};

std::vector<std::uint32_t> Seeds() {
  if (const char* one = std::getenv("QRV_LINK_SEED"))
    return {static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10))};
  std::vector<std::uint32_t> seeds(std::begin(kFoundSeeds), std::end(kFoundSeeds));
  const char* more = std::getenv("QRV_LINK_SEEDS");
  const int count = more ? std::atoi(more) : kSeedsInCi;
  for (int i = 0; i < count; ++i) seeds.push_back(kFirstSeed + static_cast<std::uint32_t>(i));
  return seeds;
}

TEST(LinkStarts, EveryStartIsAnsweredOnceAndTheStatusIsReadyOnlyWhenNothingWaits) {
  for (const std::uint32_t seed : Seeds()) {
    LinkStarts station(seed);
    station.Run(kEvents);
    ASSERT_TRUE(station.Failures().empty())
        << "seed " << seed << " (QRV_LINK_SEED=" << seed << " runs it alone): " << station.Failures().front()
        << "\nthe last events:\n"
        << station.Trail();
  }
}

}  // namespace

QRV_EXPORT void ExportLinkStart(int site, int server, std::uint64_t start) {
  if (g_station) g_station->NoteLinkStart(site, server, start);
}
[[maybe_unused]] constexpr ExportLinkStart_Fn kLinkStartChecked = &ExportLinkStart;

QRV_EXPORT int ExportPlatformStart(int site, int, int server, int) {
  return g_station ? g_station->TakeStart(site, server) : -1;
}

QRV_EXPORT int ExportPlatformStartPair(int leftSite, int, int rightSite, int, int server, int) {
  return g_station ? g_station->TakePair(leftSite, rightSite, server) : -1;
}
[[maybe_unused]] constexpr ExportPlatformStartPair_Fn kPairStartChecked = &ExportPlatformStartPair;
