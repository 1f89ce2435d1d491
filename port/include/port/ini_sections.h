#pragma once
// Keys of several sections of one ini file in one write, for callers whose sections change together: one file
// replacement (and one wait for the disk) for all of them, or none when one is refused.
#include <string>
#include <utility>
#include <vector>

#include "port/export.h"
#include "port/ini.h"

namespace port::ini {

using SectionValues = std::vector<std::pair<std::string, KeyValues>>;
PORT_API bool WriteSections(const std::string& path, const SectionValues& sections);

}  // namespace port::ini
