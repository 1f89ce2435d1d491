/*
 * Reads a count from settings text and caps it at the caller's limit. ReadCount fetches the text
 * through port::ini::ReadString, with the default written out in decimal, and hands it to
 * BoundCount, which parses it with LeadingInteger. A value over the limit goes to
 * ReportStoredValue, which checks FirstTime so each stored line is logged once per process. Report
 * then writes it through the program's LogPlatformError symbol, or to stderr when there is none.
 * The set of lines already said is shared by all threads under one mutex.
 */
#include "util/CountRule.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

#include "port/ini.h"
#include "port/module.h"

namespace util::ini {
namespace {

// Leading whitespace and one sign are skipped, and parsing stops at the first non-digit: " -12abc"
// gives -12, and "abc" gives 0.
std::int64_t LeadingInteger(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  // Past 2^40 the value is far beyond any limit: the digits after it are not added, so the sum cannot overflow.
  constexpr std::int64_t kCeiling = std::int64_t{1} << 40;
  std::int64_t value = 0;
  // Once the value reaches 2^40 no more digits are added, so a 30-digit string stops near 10^12 or
  // 10^13, still above any int limit.
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && value < kCeiling; ++at)
    value = value * 10 + (text[at] - '0');
  return negative ? -value : value;
}

// Every refusal is said once: a table read at each site's end would otherwise repeat it for every module.
bool FirstTime(const std::string& what) {
  static std::mutex lock;
  static std::set<std::string> said;
  const std::lock_guard guard(lock);
  // insert reports true only for a line not seen before, so a repeat returns false.
  return said.insert(what).second;
}

void Report(const std::string& line) {
  using LogPlatformError_Fn = void (*)(const char* format, ...);
  if (auto log = reinterpret_cast<LogPlatformError_Fn>(port::FindProgramSymbol("LogPlatformError")))
    log("%s", line.c_str());
  else
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

int BoundCount(const std::string& text, int limit, const std::string& file, const char* section, const char* key) {
  const std::int64_t value = LeadingInteger(text);
  // A negative value beyond the int range, such as "-99999999999", comes back as INT_MIN instead
  // of wrapping.
  if (value < INT_MIN) return INT_MIN;
  // For example, "12" with limit 10 logs "... is more than 10: 10 is used." and returns 10.
  if (value <= limit) return static_cast<int>(value);
  ReportStoredValue(file, section, key, text,
                    "is more than " + std::to_string(limit) + ": " + std::to_string(limit) + " is used.");
  return limit;
}

void ReportStoredValue(const std::string& file, const char* section, const char* key, const std::string& text,
                       const std::string& outcome) {
  // A null section or key is written as empty text, so the line can still be built and stored.
  const std::string stored = file + " [" + (section ? section : "") + "] " + (key ? key : "") + "=" + text;
  if (FirstTime(stored)) Report(stored + " " + outcome);
}

int ReadCount(const std::string& path, const char* section, const char* key, int defaultValue, int limit) {
  const std::string text =
      port::ini::ReadString(path, section ? section : "", key ? key : "", std::to_string(defaultValue));
  return BoundCount(text, limit, path, section, key);
}

}  // namespace util::ini
