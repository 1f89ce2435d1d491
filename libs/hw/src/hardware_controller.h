#pragma once
// The one object of the hardware library: the image-library binder, the platform record, the settings
// holder and the facade's function table, with everything the hardware functions do on the boards.
#include <atomic>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EncapsulationTable.h"
#include "hw_state.h"
#include "play_workers.h"
#include "supply_marks.h"

class CInterFace_SW;

namespace hw {

// Asked between the tries of a grab: true ends the grab as failed. An empty check never ends it.
using StopCheck = std::function<bool()>;
inline bool Stopped(const StopCheck& stop) { return stop && stop(); }

// What a stop does to a register script: end it where it is, or end only its pauses and polls, for a script
// whose writes must still reach the module (the power-down's, which has to leave the module off).
enum class ScriptStop { EndsScript, EndsWaits };

class HardwareController {
 public:
  HardwareController(CInterFace_SW* binder, CQRV_LoadMemory* record);
  ~HardwareController();
  HardwareController(const HardwareController&) = delete;
  HardwareController& operator=(const HardwareController&) = delete;

  HwState& State() { return *state_; }
  PlayWorkers& Workers() { return *workers_; }
  CInterFace_SW* Binder() const { return binder_; }
  CQRV_LoadMemory* Record() const { return record_; }
  EncapsulationTable* Table() const { return table_.get(); }

  // Boards opened, closed and initialised: HW_USB_ID alone when PARA is 1, else 0..PARA-1 (at most 0..3).
  std::vector<int> BoardsInUse() const;
  int OpenDaqDevices();
  // The library and firmware versions of a board, to the setup log.
  void ReportVersions(int board);
  // HW Close: every board in use and the device, each board's [HW_INIT] flag then 0; the devices-open flag keeps
  // its value.
  void CloseDaqDevices();
  // Ends the workers, then closes the boards. The flags stay as the last open or HW Close wrote them: the next
  // start's open writes them all again.
  void Release();

  // Sensor I2C on the system bus.
  int IIC_Write(int board, int address, int data);
  int IIC_WriteEx(int board, int slaveAddress, int address, int data, int mode);
  int IIC_Read(int board, int address, int* value);
  int IIC_ReadEx(int board, int slaveAddress, int address, int mode, int* value);
  int IIC_Write_SelMode(int board, int site, int mode, int address, int data);

  // The stop of the run that the calling thread serves (port::RunStopRequested): what a site's run asks of the
  // library ends its waits at that run's stop, and never at a stop that came before the run's start was taken.
  // On a thread that serves no run it never says stop.
  static StopCheck StationStop();

  // A stop ends a power-up's settling waits and the power-up with them (0): the module is not tested any more.
  int PowerUpSequence(int board, int site, int clockSelect, bool dialogLog, const StopCheck& stop = {});
  int PowerUpSequence_DPSpeed(int board, int site, int clockSelect, float dpSpeed, int dpLanes, int dataBits,
                              std::uint16_t laneFormat, const StopCheck& stop = {});
  // Every channel still goes down in order; a stop spares only the waits after channels already off, and the
  // pauses of the regulators' script once none may be on. Once `closing` says so (the station's close of a
  // worker's run), no wait is served any more, the script's writes still run.
  int PowerDownSequence(int board, int site, bool dialogLog, const StopCheck& stop = {},
                        const StopCheck& closing = {});
  int SetSensorPins(int board);
  int SetupIndpRetimer(int board, int site);

  // A stop ends the script's pauses (SLEEP) and register polls (RDCH), and the script with them (0) unless
  // `onStop` keeps it going.
  int RegisterSet(int board, int site, const std::string& key, const StopCheck& stop = {},
                  ScriptStop onStop = ScriptStop::EndsScript);
  int RegisterSet_RPT(int board, int site, const std::string& key, const StopCheck& stop = {});
  // The longest a site's power-down may take under a stop at the model's settings: the settles after the supplies it
  // turns on and, when the regulators' script runs, that script's pauses (a stop serves both while a supply may be
  // on). The station's close waits that long for a run's end.
  std::int64_t PowerDownStopMs();

  int GetImage(int board, unsigned char* buffer, int size, const StopCheck& stop = {});
  // A stop ends the link's tries and the check with them (0); a try under way runs to its own time-out first.
  int Startverify(int board, int site, int laneSelect, int width, int height, bool dialogLog,
                  const StopCheck& stop = {});
  int GetCRCImage(int board, int site, unsigned char* image, unsigned char* grab, int grabSize, int width,
                  int lines, int crcType, int dummyFrames, int averageFrames, int* crcFail, int* secondFlag,
                  bool siteLog, bool dialogLog, const StopCheck& stop = {});
  int CheckLineCrc(int site, const unsigned char* frame, int width, int lines, int crcType, int* hwFailFrames,
                   int* swFailFrames, bool siteLog, bool dialogLog);

  // Standby then dynamic offsets of every supply channel into the machine-wide file; 1 when both were
  // measured and stored.
  int OnStandbyDynamicOffset(int board, int site, int para);

  static void DelayMs(double ms);
  // DelayMs that ends early when stop() becomes true; false then.
  static bool DelayUnlessStopped(double ms, const StopCheck& stop);

  // A line to the site through the record's SetLog.
  void SiteLog(int site, const char* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  void BindEncapsulationTable();
  // Every board in use and the device.
  void CloseBoards();
  // The model's [HW_INIT] flags of every board: 1 for those this open brought up, 0 for all the others.
  void WriteOpenFlags() const;
  // A line to the dialog log and/or the site, as the caller asks.
  void RunLog(int site, bool siteLog, bool dialogLog, const char* format, ...) __attribute__((format(printf, 5, 6)));
  int GrabFrame(int board, unsigned char* buffer, int size);
  int GrabDummyFrames(int board, int site, unsigned char* grab, int grabSize, int dummyFrames, bool siteLog,
                      bool dialogLog, const StopCheck& stop);
  int RaiseSupplies(int board, int site, const HwSettings& settings, bool dialogLog, const StopCheck& stop);
  // The power-down's [PLDO_PWR_OFF] script, with the waits that the stop and the close leave it.
  int LowerRegulators(int board, int site, const HwSettings& settings, const StopCheck& stop, const StopCheck& closing);
  // The SLEEP pauses of the script section `key`, each cut to the longest a script serves.
  std::int64_t ScriptPausesMs(const std::string& key);
  // A step (its site-log name) that a stop ended: its line to the site, and 0.
  int Halted(int site, const char* step);
  int RaiseOffsetSupplies(int board, int site, const HwSettings& settings);
  int StartClockAndSensor(int board, int site, const HwSettings& settings, int clockSelect);
  // The retimer's eight writes with registers 0x04, 0x03, 0x03 set to the given values; 1, or -4.
  int WriteIndpTable(int board, int site, int value4, int value3a, int value3b);

  CInterFace_SW* binder_;
  CQRV_LoadMemory* record_;
  std::unique_ptr<HwState> state_;
  std::unique_ptr<PlayWorkers> workers_;
  std::unique_ptr<EncapsulationTable> table_;
  SupplyMarks supplies_;
  bool released_ = false;
  // One frame request at a time per board: sites sharing a board take whole frames in turn.
  std::array<std::mutex, kBoardCount> grabMutex_;
};

// Calls a facade function through its slot; an empty slot is a failure, never a call.
template <typename Fn, typename... A>
int BoardCall(Fn fn, A... args) {
  return fn ? static_cast<int>(fn(args...)) : 0;
}

}  // namespace hw
