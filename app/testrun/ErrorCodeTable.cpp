/*
 * Looks up an item's code in the model's ErrorCode.ini. FindEntry reads the file once and scans
 * the item's section keys "0" to count-1, each holding comma fields: enabled flag, code, handler
 * code and text. GetErrorCodeText and GetHandlerCode both build on FindEntry. GetErrorCodeText
 * falls back to a message file named under [KR_PATH] for codes the section does not list. The
 * station's codes -1 to -4 get fixed texts before any file is read. Each lookup asks the callback
 * for the path again.
 */
#include "ErrorCodeTable.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "port/ini.h"
#include "util/CountRule.h"
#include "util/IniRules.h"

namespace {

// Values were read through 260-character buffers; keep the same limit.
std::string ValueOf(const port::ini::Document* table, const std::string& section, const std::string& key,
                    const char* def) {
  const std::string* stored = table != nullptr ? table->Find(section, key) : nullptr;
  std::string value = stored != nullptr ? *stored : def;
  // A 300-character value keeps its first 259 characters.
  if (value.size() > 259) value.resize(259);
  return value;
}

std::string ReadValue(const std::string& path, const char* section, const std::string& key, const char* def) {
  return ValueOf(port::ini::ReadDocument(path).get(), section, key, def);
}

// Fields are counted from zero and a missing field is empty, so Field("1,5", 3) gives "". The last
// field runs to the end of the text because substr clamps the npos length.
std::string Field(const std::string& text, int index) {
  std::size_t begin = 0;
  for (int i = 0; i < index; ++i) {
    const std::size_t comma = text.find(',', begin);
    if (comma == std::string::npos) return {};
    begin = comma + 1;
  }
  return text.substr(begin, text.find(',', begin) - begin);
}

// An empty string passes this check. A sign fails it, so "-3" is refused although from_chars alone
// would parse it.
bool IsDigits(const std::string& text) {
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

ErrorCodeTable::ErrorCodeTable(std::function<std::string()> errorCodePath)
    : m_errorCodePath(std::move(errorCodePath)) {}

ErrorCodeTable::Entry ErrorCodeTable::FindEntry(const std::string& dllName, int code) const {
  // The count and the entries come from one version of the file: a table saved meanwhile is not mixed in.
  const std::string path = m_errorCodePath();
  const std::shared_ptr<const port::ini::Document> table = port::ini::ReadDocument(path);
  const int count =
      util::ini::BoundCount(ValueOf(table.get(), dllName, "count", "0"), kMaxCodes, path, dllName.c_str(), "count");
  const std::string wanted = std::to_string(code);
  for (int i = 0; i < count; ++i) {
    // The default "-1" makes a missing key fail the enabled-flag test.
    const std::string entry = ValueOf(table.get(), dllName, std::to_string(i), "-1");
    // An entry "1,305,12,Short" matches code 305 with handler code "12" and text "Short". An entry
    // whose first field is not exactly "1" is skipped, and the first match wins.
    if (Field(entry, 0) != "1" || Field(entry, 1) != wanted) continue;
    return {true, Field(entry, 2), Field(entry, 3)};
  }
  return {};
}

std::string ErrorCodeTable::GetErrorCodeText(const std::string& dllName, int code) const {
  switch (code) {
    case kCodeDllPath: return "Dll path FAIL";
    case kCodeDllLoadLibrary: return "Dll loadlibrary FAIL";
    case kCodeSimulationPath: return "Simulration path FAIL";
    case kCodeHandlerCode: return "Handler code FAIL";
    default: break;
  }
  const Entry entry = FindEntry(dllName, code);
  return entry.found ? entry.text : GetMessageFileText(code);
}

bool ErrorCodeTable::GetHandlerCode(const std::string& dllName, int& code) const {
  const Entry entry = FindEntry(dllName, code);
  if (!entry.found) return false;
  // An empty handler code for a failure would report a failed module as a pass: only an explicit "0" may.
  if (entry.handlerCode.empty()) {
    // With an empty handler code, a pass stays 0 and any other code becomes -4.
    code = code == kCodePass ? kCodePass : kCodeHandlerCode;
    return true;
  }
  int value = 0;
  const char* end = entry.handlerCode.data() + entry.handlerCode.size();
  const auto parsed = std::from_chars(entry.handlerCode.data(), end, value);
  // "12" gives 12. "12a", "-3", an empty string or a number too large for int all give -4.
  code = IsDigits(entry.handlerCode) && parsed.ec == std::errc() && parsed.ptr == end ? value : kCodeHandlerCode;
  return true;
}

std::string ErrorCodeTable::GetMessageFileText(int code) const {
  // A pass reads "100" without touching any file. A missing message file reads "Unused", and a
  // code the file lacks reads "Undefined".
  if (code == kCodePass) return "100";
  const std::string stored = ReadValue(m_errorCodePath(), "KR_PATH", "MESSAGE_KR_PATH", "");
  if (stored.empty()) return "Unused";
  const std::string path = util::ini::OpenPath(stored.c_str());
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return "Unused";
  return ReadValue(path, "CODE", std::to_string(code), "Undefined");
}

int ErrorCodeTable::GetStopCode() const {
  const std::string path = m_errorCodePath();
  const std::string stored = ReadValue(path, "CODE", "STOP_CODE", "999");
  // atoi reads text that is not a number as 0, which ReportsAPass rejects, so such a value is
  // reported and 999 is used.
  const int code = std::atoi(stored.c_str());
  if (!ReportsAPass(code)) return code;
  util::ini::ReportStoredValue(path, "CODE", "STOP_CODE", stored,
                               "would report a stopped run as a pass: " + std::to_string(kDefaultStopCode) +
                                   " is used.");
  return kDefaultStopCode;
}
