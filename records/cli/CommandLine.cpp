#include "CommandLine.h"

#include <cstring>

namespace records::cli {
namespace {

// The options that take a value, so that a value is never taken for a positional argument.
constexpr const char* kValueOptions[] = {"db", "line", "format", "lot", "since", "until", "station", "by", "out"};

bool TakesValue(const char* argument) {
  const char* name = argument + (std::strncmp(argument, "--", 2) == 0 ? 2 : 1);
  if (std::strchr(name, '=') != nullptr) return false;
  for (const char* option : kValueOptions)
    if (std::strcmp(name, option) == 0) return true;
  return false;
}

}  // namespace

QList<QByteArray> PositionalBytes(int argc, const char* const* argv) {
  QList<QByteArray> positional;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (!options || argument[0] != '-' || argument[1] == '\0') {
      positional << QByteArray(argument);
    } else if (TakesValue(argument)) {
      ++i;
    }
  }
  return positional;
}

}  // namespace records::cli
