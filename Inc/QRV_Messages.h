#pragma once
// Window messages that cross deliverable boundaries (sent with port::SendMessage).
#include <cstdint>

// WM_USER: the first message number free for a program's own use.
inline constexpr unsigned kWmUserBase = 0x0400;
// The protocol library's command text ("STOP", "LOT_NUMBER,<lot>") to the site panel.
inline constexpr unsigned kWmProtocolCommand = kWmUserBase + 102;
// The second parameter of a kWmProtocolCommand "STOP" whose sender has already stopped every run on its own
// thread: the panel then only shows the stop. A stop raised again there, after the UI thread's queue, would cut
// a run the handler started meanwhile.
inline constexpr std::intptr_t kStopRaisedBySender = 1;
// To the main window: close the program for a change of model reference (the close question says so).
inline constexpr unsigned kWmRefAutoChange = kWmUserBase + 105;
