/*
 * Reads and writes model settings kept in INI files. The model name lives in
 * Config/QRV_Config.ini, and every other value lives in Ref/<model>/Config.ini, a path rebuilt
 * from the stored name on each call. It also checks new model names, clamps site counts, maps
 * sites onto boards, resolves log folders under the program folder, creates today's dated folders
 * and lists the models.
 */
#include "ModelSettings.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "ProgramFolder.h"
#include "QRV_Types.h"
#include "Util.h"
#include "port/clock.h"
#include "port/path.h"
#include "port/text.h"
#include "util/CountRule.h"

namespace {

// The record keeps "<program>/Ref/<model>/..." in 260-byte fields: a longer name would be cut there.
constexpr std::size_t kMaxModelName = 100;

// Every [LOG] key comes from the current model's Config.ini, found anew on each call.
std::string ReadLog(const char* key, const char* defaultText) {
  return ReadIniString("LOG", key, defaultText, ModelSettings::GetConfigIniPath());
}

// Byte-wise lowercase for ListModels' ordering; the unsigned char parameter keeps std::tolower
// defined for bytes above 0x7f.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string ModelSettings::ReadModelName() {
  return ReadIniString("QRV_Equip", "Model_Name", "NULL", "Config/QRV_Config.ini");
}

void ModelSettings::WriteModelName(const std::string& model) {
  WriteIniString("QRV_Equip", "Model_Name", model.c_str(), "Config/QRV_Config.ini");
}

std::string ModelSettings::ModelFolderPath(const std::string& model) {
  return port::JoinPath(port::JoinPath(ProgramFolder::Root(), "Ref"), model);
}

bool ModelSettings::ModelFolderExists(const std::string& model) {
  // Names that would leave Ref or name Ref itself are refused before any file-system call. The
  // error_code overload makes a failed check read false instead of throwing.
  if (model.empty() || model == "." || model == ".." || model.find_first_of("/\\") != std::string::npos) return false;
  std::error_code error;
  return std::filesystem::is_directory(port::ResolvePathCase(ModelFolderPath(model)), error);
}

std::string ModelSettings::CheckNewModelName(const std::string& name) {
  if (name.empty()) return "Type a name for the new model.";
  if (name == "." || name == "..") return "\"" + name + "\" is not a model name.";
  if (name.find_first_of("/\\") != std::string::npos) return "A model name cannot contain '/' or '\\'.";
  // Control bytes and characters not allowed in file names are refused; bytes above 0x7f pass.
  for (const unsigned char c : name)
    if (c < 0x20 || c == 0x7f || std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
      return "A model name cannot contain control characters or any of : * ? \" < > |";
  if (name.front() == ' ' || name.back() == ' ' || name.front() == '.' || name.back() == '.')
    return "A model name cannot begin or end with a blank or a dot.";
  // Compared without case, so "init_model" is refused as well.
  if (port::EqualsNoCase(name, kTemplateModel)) return "Init_Model is the template of every model.";
  // Checked last, so a name with several problems gets an earlier message. The length counts
  // bytes, not characters.
  if (name.size() > kMaxModelName) return port::Format("A model name has at most %zu characters.", kMaxModelName);
  return {};
}

std::string ModelSettings::GetConfigIniPath() { return GetModelFolder() + "/Config.ini"; }

std::string ModelSettings::GetModelFolder() { return "Ref/" + ReadModelName(); }

int ModelSettings::ReadSiteCount(int defaultValue) { return ReadIniInt("SITE", "site", defaultValue, GetConfigIniPath()); }

int ModelSettings::ReadPara(int defaultValue) { return ReadIniInt("PARA", "para", defaultValue, GetConfigIniPath()); }

int ModelSettings::ReadBoardPara() {
  const int para = ReadPara(1);
  const std::string config = GetConfigIniPath();
  // A para below 1 is reported with its raw stored text and still returned as read.
  if (para < 1)
    util::ini::ReportStoredValue(config, "PARA", "para", ReadIniString("PARA", "para", "", config),
                                 "names no board: the station opens no board and tests no module.");
  return para;
}

int ModelSettings::ReadDraw(int defaultValue) { return ReadIniInt("DRAW", "draw", defaultValue, GetConfigIniPath()); }

int ModelSettings::UsableSiteCount(int configured, std::string* refusal) {
  // Clamped to 1..kMaxSites. Configured -1 gives 1 with the "missing" message, 0 gives 1, and a
  // count above kMaxSites gives kMaxSites.
  const int usable = std::clamp(configured, 1, kMaxSites);
  if (usable != configured && refusal != nullptr)
    *refusal = configured == -1
                   ? port::Format("Config.ini [SITE] site is missing: the station runs %d site.", usable)
                   : port::Format("Config.ini [SITE] site=%d is not a site count from 1 to %d: the station runs %d "
                                  "site(s).", configured, kMaxSites, usable);
  return usable;
}

// With para 4, site 5 gives 1 and site 0 gives 0. A para of 0 or 1 returns the site itself, which
// also keeps the modulo away from zero.
int ModelSettings::SiteUsbIndex(int site, int para) { return para > 1 ? site % para : site; }

std::string ModelSettings::ReadLineName() { return ReadLog("LineName", "0"); }

std::string ModelSettings::ReadMachineName() { return ReadLog("MachineName", "0"); }

std::string ModelSettings::ReadProductionLogPath() { return ReadLog("ProductionLog", "0"); }

std::string ModelSettings::ReadEngineerLogPath() { return ReadLog("EngineerLog", "0"); }

std::string ModelSettings::ReadUserMsg() { return ReadLog("UserMsg", ""); }

std::string ModelSettings::ReadListLogSubName() { return ReadLog("ListLog_SubName", ""); }

std::string ModelSettings::ReadListLogPath() {
  const std::string stored = ReadLog("ListLog", "");
  if (stored.empty()) return port::JoinPath(port::JoinPath(ProgramFolder::Root(), "Log"), "ListLog");
  return stored;
}

std::string ModelSettings::GetListLogFolder() { return ResolveLogFolder(ReadListLogPath()); }

std::string ModelSettings::ResolveLogFolder(const std::string& stored) {
  std::string folder = port::NormalizePath(stored);
  // A relative folder belongs to the station, whatever the working directory.
  if (!std::filesystem::path(folder).is_absolute()) folder = port::JoinPath(ProgramFolder::Root(), folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool ModelSettings::CreateDatedLogFolders(const std::string& storedFolder) {
  const port::clock::LocalTime now = port::clock::NowLocal();
  const std::string today = port::Format("%04d%02d%02d", now.year, now.month, now.day);
  const std::filesystem::path base(ResolveLogFolder(storedFolder));
  bool ready = true;
  for (const char* kind : {"ImageFile", "LogFile"}) {
    const std::filesystem::path folder = base / kind / today;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Each folder is checked whatever create_directories reported, so an existing one counts as
    // ready. A failure in the first still lets the second be attempted, and the result is false.
    ready = std::filesystem::is_directory(folder, error) && ready;
  }
  return ready;
}

std::string ModelSettings::ReadLotNumber() { return ReadIniString("LOT_NUMBER", "number", "0", GetConfigIniPath()); }

void ModelSettings::WriteLotNumber(const std::string& lot) {
  WriteIniString("LOT_NUMBER", "number", lot.c_str(), GetConfigIniPath());
}

std::vector<std::string> ModelSettings::ListModels() {
  std::vector<std::string> models;
  std::error_code error;
  const std::filesystem::path ref = std::filesystem::path(ProgramFolder::Root()) / "Ref";
  // With the error_code overload, a missing Ref yields no entries and the list comes back empty.
  for (const auto& entry : std::filesystem::directory_iterator(ref, error)) {
    if (!entry.is_directory(error)) continue;
    std::string name = entry.path().filename().string();
    // Only the exact template name is skipped, so a folder differing from it only in case is
    // listed.
    if (name != kTemplateModel) models.push_back(std::move(name));
  }
  std::sort(models.begin(), models.end(), [](const std::string& a, const std::string& b) {
    const std::string la = Lower(a), lb = Lower(b);
    // Names equal without case fall back to byte order, so the order does not depend on the
    // directory listing.
    return la != lb ? la < lb : a < b;
  });
  return models;
}
