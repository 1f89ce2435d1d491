/*
 * Builds the station folder and its environment for a test. StationRegistry points this process
 * and the station at a registry under the temporary folder. FreshStation copies the built station,
 * picks free loopback ports and writes them as the model's handler ports, and HeadlessStationEnv
 * gives the variables of a headless run on four simulated boards. FreshStation stops at the first
 * failing step and records it in failure_.
 */
#include "StationSetup.h"

#include <cstdlib>

#include "SimModelStation.h"
#include "StationRun.h"
#include "port/ini.h"
#include "port/registry.h"
#include "port/text.h"
#include "qrv_test/free_ports.h"
#include "qrv_test/station_copy.h"

namespace qrv::test {

// path_ is initialised before env_, so QRV_REGISTRY_DIR already names the folder when the bypass
// value is written.
StationRegistry::StationRegistry(const TempDir& dir) : path_(dir.File("registry")), env_("QRV_REGISTRY_DIR", path_) {
  port::registry::WriteDword(port::registry::Root::CurrentUser, "System\\Hardware\\", "HardwareByPass", 1);
}

// dir_ is declared first, so it exists before path_ and registry_ take files from it, and the
// registry is in place before the body copies the station.
FreshStation::FreshStation(Model model)
    : path_(dir_.File("station")),
      model_(model == Model::SimModule ? kSimModel : "Init_Model"),
      registry_(dir_) {
  const bool copied = model == Model::SimModule ? PrepareUserSimModelStation(path_) : CopyBuiltStation(path_);
  if (!copied) {
    failure_ = "the built station is missing";
  } else if (ports_ = FreeLoopbackPorts(kServers); ports_.size() != static_cast<std::size_t>(kServers)) {
    failure_ = "no free loopback ports";
  } else if (!WriteHandlerPorts(ModelFile("Protocol.ini"), ports_)) {
    failure_ = "the handler ports were not written";
  }
}

std::string FreshStation::ModelFile(const std::string& name) const { return path_ + "/Ref/" + model_ + "/" + name; }

int FreshStation::LotCount(int site, const char* key) const {
  return std::atoi(
      port::ini::ReadString(ModelFile("Config.ini"), port::Format("LOT_COUNT_%d", site).c_str(), key, "0").c_str());
}

std::map<std::string, std::string> FreshStation::Env(const std::map<std::string, std::string>& extra) const {
  return HeadlessStationEnv(dir_, extra);
}

std::map<std::string, std::string> HeadlessStationEnv(const TempDir& dir,
                                                      const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> env = extra;
  // map::insert leaves keys already taken from extra as they are, which is how extra overrides
  // these defaults.
  env.insert({{"QRV_SIM_BOARDS", "4"},
              {"QRV_REGISTRY_DIR", dir.File("registry")},
              {"QRV_DRIVE_ROOT", dir.File("drives")},
              {"QRV_HEADLESS", "1"},
              {"QT_QPA_PLATFORM", "offscreen"}});
  return env;
}

bool WriteHandlerPorts(const std::string& protocolIni, const std::vector<int>& ports) {
  bool written = true;
  for (std::size_t server = 0; server < ports.size(); ++server) {
    const std::string key = port::Format("PORT_%c", 'A' + static_cast<int>(server));
    // &= keeps writing the later ports after one fails, so the result is false if any write
    // failed; PORT_A takes ports[0].
    written &= port::ini::WriteString(protocolIni, "PROTOCOL", key.c_str(), std::to_string(ports[server]).c_str());
  }
  return written;
}

bool WriteFreeHandlerPorts(const std::string& protocolIni, int servers) {
  const std::vector<int> ports = FreeLoopbackPorts(servers);
  // An empty list gives false with nothing written.
  return !ports.empty() && WriteHandlerPorts(protocolIni, ports);
}

}  // namespace qrv::test
