#pragma once
// The station's link to the line's database: Config/QRV_Config.ini [RECORDS] LINE_DB names the server (a
// libpq connection string, no password); when it is set, the station's committed runs go there from a
// thread of their own. Started after the records file opens, stopped after the sites are joined and before
// the file closes.
#include <optional>
#include <string>

#include "records/LineState.h"

namespace records_line {

inline constexpr const char* kSection = "RECORDS";
inline constexpr const char* kKey = "LINE_DB";

// Starts forwarding the records file at `recordsFile` when LINE_DB is set; a refused LINE_DB is said in the
// platform error log and nothing starts. UI thread.
void Start(const std::string& recordsFile);
// Ends the forwarding; runs not sent yet go at the next start. UI thread.
void Stop();
// The link's state for the engineer; nullopt when the station has no line. Any thread.
std::optional<records::LineState> State();

}  // namespace records_line
