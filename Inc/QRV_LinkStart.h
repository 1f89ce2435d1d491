#pragma once
// A handler's link numbers each start it hands to the main program and tells the number, for each of the start's
// sites, just before the start itself. The site's run gives the number back with its report and with the end of
// its run: the link answers each start once, on the connection that sent it, and turns ready only when none of its
// starts is under way. A program without this export reports unnumbered. The program tells the link of a numbered
// start it dropped unrun (a later start kept in its place), which the link answers with the stop.
#include <cstdint>

inline constexpr char kExportLinkStartName[] = "ExportLinkStart";
using ExportLinkStart_Fn = void (*)(int site, int server, std::uint64_t start);
