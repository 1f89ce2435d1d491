#pragma once
// The setup dialog's three workers: play/aging runs (power-up, register script, link check, captures,
// power-down, repeated) and the live grab, both drawing each frame in a site view through the image
// library, and the manual panel's steps that wait on the module. Each run holds its board against the sites'
// tests; each run copies its parameters when it starts, and reaches the board's channel of its site.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "port/event.h"

class CInterFace_SW;

namespace hw {

class HardwareController;
struct HwSettings;

enum class SizeType { Normal = 0, Raw = 1, Frame = 2, Full = 3 };

class PlayWorkers {
 public:
  PlayWorkers(HardwareController& controller, CInterFace_SW* binder);
  ~PlayWorkers();
  PlayWorkers(const PlayWorkers&) = delete;
  PlayWorkers& operator=(const PlayWorkers&) = delete;

  // Stops both workers and joins them; nothing runs on the boards afterwards.
  void Shutdown();

  // Starts a play run (CRC check when `crc`) on the board and draws in the site's view; false, with a log
  // line, when a site's test holds the board, or when a run is going on already.
  bool StartPlay(int board, int site, bool crc);
  void StopPlay() { playStop_.store(true); }
  bool PlayRunning() const { return playRunning_.load(); }
  // Starts the live grab on a module that is already up; false as for StartPlay.
  bool StartLive(int board, int site);
  void StopLive() { liveStop_.store(true); }
  bool LiveRunning() const { return liveRunning_.load(); }
  bool LastCrcMode() const { return crcMode_.load(); }

  // One step of the manual panel on its board and site; `closing` turns true at the station's close.
  using PanelStep = std::function<void(int board, int site, const std::function<bool()>& closing)>;
  // Runs the step (`name`, its button's) off the window's thread; false, with a log line, when a site's test
  // holds the board, or when a step is under way already.
  bool StartPanelStep(int board, int site, const std::string& name, PanelStep step);
  bool PanelStepRunning() const { return panelRunning_.load(); }

  // HW Init, HW Close and the panel's device open and close: runs `action` while every board is held against the
  // sites' tests and none of the three workers runs, and none starts until it ends; false, with the log line that
  // names what holds a board, when a site's test or a worker's run does. A run polls its board until it ends:
  // closed or opened again under it, the board fails each of its calls at once.
  bool WithEveryBoard(const std::function<void()>& action);

  // Grabs, converts and draws one frame (the manual panel); 1, or 0 when the grab failed.
  int GrabOneFrame(int board, int site);

 private:
  struct Sizes {
    int inWidth = 0, inHeight = 0, outWidth = 0, outHeight = 0;
  };
  // The work buffers of one run.
  struct Buffers {
    std::vector<std::uint8_t> raw, eight, picture;
  };
  struct Run {
    int board = 0;
    int site = 0;
    bool crc = false;
    // What the run is, for the line that refuses HW Init and HW Close.
    std::string holder;
  };

  // Runs each run started on `event`, then frees its board; signals that came during a run are dropped.
  void Serve(port::Event& event, std::atomic<bool>& running, const Run& started, void (PlayWorkers::*body)(const Run&));
  void PlayRun(const Run& run);
  void LiveRun(const Run& run);
  void PanelRun(const Run& run);
  enum class SizeCheck { Fits, Empty, PastLimit };
  // Takes the "Type In" and "Type Out" pairs. Empty, with the two size lines, when one of the four numbers is 0;
  // PastLimit, with a line of its own, when a picture the run would hold lies beyond the picture limit: either
  // pair, the frames a `play` run grabs, or a conversion. A negative number holds no samples and passes.
  SizeCheck SelectImageSize(const HwSettings& settings, bool play, Sizes& sizes) const;
  // Buffers large enough for the frame, the conversion of width x height samples and the drawn picture.
  static void AllocFrameBuffers(Buffers& buffers, std::size_t frameBytes, int width, int height, const Sizes& sizes);
  // 0: the cycles go on; 1: stop after this one; -1: leave at once (power-up failed).
  int PlayCycle(const Run& run, const HwSettings& settings, const Sizes& sizes, const std::string& key,
                std::size_t frameBytes, Buffers& b);
  bool Capture(const Run& run, const HwSettings& settings, const Sizes& sizes, std::size_t frameBytes, Buffers& b);
  void PowerDown(const Run& run, const std::function<bool()>& stationClose);
  void Draw(int site, const HwSettings& settings, bool crc, Buffers& b, std::size_t rawBytes, int width, int height,
            const Sizes& sizes);
  bool StopRequested() const;
  // The run's waits between its steps; the station's close ends them at once.
  void Pause(std::int64_t ms);
  bool Begin(std::atomic<bool>& running, Run started, Run& run);

  HardwareController& controller_;
  CInterFace_SW* binder_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> playStop_{false};
  std::atomic<bool> liveStop_{false};
  std::atomic<bool> playRunning_{false};
  std::atomic<bool> liveRunning_{false};
  std::atomic<bool> panelRunning_{false};
  std::atomic<bool> crcMode_{false};
  std::mutex runMutex_;
  Run playRun_;
  Run liveRun_;
  Run panelRun_;
  PanelStep panelStep_;
  port::Event playEvent_;
  port::Event liveEvent_;
  port::Event panelEvent_;
  port::Event quitEvent_{port::Event::Reset::Manual};
  std::thread playThread_;
  std::thread liveThread_;
  std::thread panelThread_;
};

}  // namespace hw
