#pragma once
// The starts a handler server took, and the one place that decides what each of them is answered and what the
// line's state is. Every event that touches a start goes through it: a start accepted or refused, a site's report
// and the end of its run, a start dropped unrun, a connection coming or going, the server's and the station's
// close. The rules it keeps:
// - every start accepted on a connection that still lives gets exactly one answer, with its own barcode, on that
//   connection: its result, the pair's result, or the stop a dropped start ends in;
// - a start whose connection went gets no answer (its handler is gone; a later one must never take it for its own);
// - the line is working while its connection holds a start that is not answered or whose runs have not ended, and
//   ready only when it holds none;
// - a half of a dual start waiting for its pair's result is let go once that result went out, its start was given
//   up, or the server closed; at the station's close after a grace at most.
// It does no I/O: the caller sends what it decides, outside its lock, and says how the send went.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace protocol {

// A handler connection, numbered from 1 in the order the server accepted them; 0 is none.
using LinkId = std::uint64_t;
inline constexpr LinkId kNoLink = 0;
// A start's number, from 1 in the order the server accepted them; 0 is a run no handler's start asked for.
using StartNumber = std::uint64_t;
inline constexpr StartNumber kNoStart = 0;

// More starts than this held at once for one connection (a handler that starts faster than the sites test, in
// Simulation Mode) are refused: each must be answered, and none may wait behind an endless queue.
inline constexpr std::size_t kMaxHeldStarts = 64;
// Starts settled (answered with their runs over, or given up with their connection) are remembered for the late
// questions of their runs (a half asking for its pair's result, a report twice); past this many the oldest are
// forgotten, so that neither a long day nor runs that never end grow the ledger.
inline constexpr std::size_t kMaxSettledStarts = 256;

enum TesterState : int { kTesterReady = 0, kTesterError = 1, kTesterWorking = 2 };

// A start as the handler asked it.
struct StartOrder {
  LinkId link = kNoLink;
  int left = 0;
  int right = -1;  // the pair's other site; -1 for a single start
  std::string bcd;
  std::string vcm;
};

// What a site's report comes to.
struct ReportDecision {
  enum class Kind {
    Send,     // send `code` and `message` with `bcd` and `vcm` on `link`, then call Told
    Pending,  // the first half of a pair: the pair's result goes with the second half's report
    Gone,     // the start is no longer its connection's (or there is none): nothing goes out
    NotOf,    // the report is of no start the server holds, or its half reported already: nothing goes out
    NoStart,  // a run no handler's start asked for: nothing goes out
  };
  Kind kind = Kind::Gone;
  StartNumber start = kNoStart;
  LinkId link = kNoLink;
  int code = 0;
  std::string message;
  std::string bcd;
  std::string vcm;
  bool lastBarcode = false;  // Send of a report that names no start: the barcode is the last start's
};

// What a half waiting for its pair's result hears.
struct PairHeard {
  bool heard = false;  // false: let go without the pair's result
  int code = 0;
  std::string message;
  bool untold = false;  // the pair's result did not reach the handler
};

class StartLedger {
 public:
  // --- connections (the server's UI thread)
  // A new connection: the starts of every earlier one are given up.
  void Connect(LinkId link);
  // The connection closed: its starts are given up.
  void Disconnect(LinkId link);
  // The server closes: every wait for a pair's result ends now (what its connection still gets is sent until the
  // connection goes). ServerOpened: it listens again.
  void ServerClosed();
  void ServerOpened();
  // The station closes: a wait for a pair's result ends once the pair reports, or `grace` later (as long as the other
  // half's stopped run may take to end).
  void StationClosing(std::chrono::milliseconds grace);
  LinkId CurrentLink() const;

  // --- starts (the server's worker)
  // The number the start is held under; kNoStart when it is refused: the connection holds a start still under
  // way or the board is in error (unless Simulation Mode takes every start), or kMaxHeldStarts are held.
  StartNumber Accept(const StartOrder& order, bool simulation);
  // The station did not take the accepted start: it never runs, and its refusal is its one answer.
  void Refuse(StartNumber start);
  // The code a test item set for the pair under way (the latest dual start not yet answered).
  void SetPairCode(int code);

  // --- reports (the sites' threads)
  // The report of `site`'s run of `start`. A run no handler's start asked for (kNoStart: the site panel's Start, the
  // keypad) answers no start: sent, its notice would carry the last start's barcode, and its handler would take it
  // for a second result of that start.
  ReportDecision Report(StartNumber start, int site, int code, std::string message);
  // A report that names no start and no site (the plain SendResultCode): it is of the latest start of the
  // connection that has a half still to report; without one it goes out with the last start's barcode.
  ReportDecision ReportLatest(int code, std::string message);
  // The result Report decided to send went out (`reached`) or did not.
  void Told(StartNumber start, bool reached);
  // `site`'s run of `start` has ended (its record and count are written). Returns the connection's state before.
  int RunEnded(StartNumber start, int site);
  // The end of every run of the connection's latest start that has reported; the connection's state before.
  int RunEndedLatest();
  // `site`'s half of `start` was dropped unrun: it reports `stopCode` ("STOP") and its run is over at once.
  ReportDecision Drop(StartNumber start, int site, int stopCode);

  // --- the pair's wait
  // Waits until the result of the pair `start` has gone out, or until it never will.
  PairHeard AwaitPair(StartNumber start);
  // The same without waiting: nullopt while the half still waits.
  std::optional<PairHeard> PairOutcome(StartNumber start) const;

  // --- the state the status inquiry answers, and the start's refusal reads
  // Ready, working, or the board error the status inquiry found (until the next connection).
  int State(LinkId link) const;
  bool Working(LinkId link) const;
  void SetBoardError(LinkId link);

 private:
  enum class Answer { None, Going, Sent, Failed, Withheld };
  struct Held {
    StartNumber number = kNoStart;
    LinkId link = kNoLink;
    std::array<int, 2> sites{0, -1};
    std::string bcd;
    std::string vcm;
    std::array<bool, 2> reported{};
    std::array<bool, 2> ended{};
    std::optional<int> pairCode;
    std::optional<int> firstCode;
    std::string firstMessage;
    Answer answer = Answer::None;
    int toldCode = 0;
    std::string toldMessage;

    int Halves() const { return sites[1] < 0 ? 1 : 2; }
    int HalfOf(int site) const;
    bool Finished() const;
  };

  Held* Find(StartNumber start);
  const Held* Find(StartNumber start) const;
  bool Live(const Held& held) const { return held.link != kNoLink && held.link == current_; }
  bool WorkingLocked(LinkId link) const;
  int StateLocked(LinkId link) const;
  ReportDecision ReportLocked(Held& held, int half, int code, std::string message);
  ReportDecision ReportUnheldLocked(int code, std::string message) const;
  std::optional<PairHeard> OutcomeLocked(StartNumber start) const;
  // The latest start of the connection under way that `wanted` holds for; null when there is none.
  template <typename Wanted>
  Held* LatestLive(Wanted wanted);
  // Forgets the oldest settled starts past kMaxSettledStarts.
  void ForgetSettled();

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Held> held_;
  StartNumber count_ = 0;
  LinkId current_ = kNoLink;
  bool boardError_ = false;
  bool serverClosed_ = false;
  bool stationClosing_ = false;
  std::chrono::milliseconds closeGrace_{0};
};

}  // namespace protocol
