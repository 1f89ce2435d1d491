#pragma once
// What every run of the program on a fresh station folder sets up around it: the registry it shares with the
// test, the environment of a headless station on simulated boards, and the handler ports of its model.
#include <map>
#include <string>
#include <vector>

#include "qrv_test/scoped_env.h"
#include "qrv_test/temp_dir.h"

namespace qrv::test {

// The registry in <dir>/registry, for this process and the station alike, with the hardware library's device
// check bypassed: it would pause every item for boards a run does not initialise.
class StationRegistry {
 public:
  explicit StationRegistry(const TempDir& dir);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  ScopedEnv env_;
};

// A fresh copy of the built station in a temporary folder of its own (<Dir()>/station), opening the model,
// its handler servers moved to free loopback ports, and the registry it shares with the test for as long as the
// object lives: what every test that runs the program starts from.
class FreshStation {
 public:
  // The model the built station opens as shipped, or the simulated-module model, whose item is in its Dll/.
  enum class Model { Shipped, SimModule };
  explicit FreshStation(Model model = Model::Shipped);

  // Empty when the station is ready; else the step that failed.
  const std::string& Failure() const { return failure_; }
  const TempDir& Dir() const { return dir_; }
  const std::string& Path() const { return path_; }
  const std::vector<int>& Ports() const { return ports_; }
  const std::string& RegistryPath() const { return registry_.Path(); }
  // A file of the opened model's folder, <station>/Ref/<model>/<name>.
  std::string ModelFile(const std::string& name) const;
  // A count of the site's lot as the model's Config.ini holds it (TOTAL, PASS, FAIL ...), 0 when missing.
  int LotCount(int site, const char* key) const;
  // HeadlessStationEnv for this station's folder.
  std::map<std::string, std::string> Env(const std::map<std::string, std::string>& extra = {}) const;

 private:
  TempDir dir_;
  std::string path_;
  std::string model_;
  std::vector<int> ports_;
  StationRegistry registry_;
  std::string failure_;
};

// A headless station on four simulated boards with its registry and drives in <dir>, plus (or overriding) `extra`.
std::map<std::string, std::string> HeadlessStationEnv(const TempDir& dir,
                                                      const std::map<std::string, std::string>& extra = {});

// Moves the handler ports of a model's Protocol.ini to the given ones, PORT_A first; false when one is not written.
[[nodiscard]] bool WriteHandlerPorts(const std::string& protocolIni, const std::vector<int>& ports);
// Moves them to `servers` ports reserved for this test, away from the model's own ports, which only a test that
// starts the station as shipped may use; false when the ports cannot be had or written.
[[nodiscard]] bool WriteFreeHandlerPorts(const std::string& protocolIni, int servers);

}  // namespace qrv::test
