#pragma once
// A handler's link numbers each start it hands to the main program and tells the number, for each of the start's
// sites, just before the start itself. The site's run gives the number back with its report: a report of a start
// the link no longer holds (its handler closed the link, or a later start was taken since) then never goes out
// as another start's result. A program without this export reports unnumbered, as before. The program tells the
// link of a numbered start it dropped unrun (a later start kept in its place), so that nothing waits for it.
#include <cstdint>

inline constexpr char kExportLinkStartName[] = "ExportLinkStart";
using ExportLinkStart_Fn = void (*)(int site, int server, std::uint64_t start);
