#pragma once
// How long, at the station's close, a site's run may still take to end. The close cuts a run's waits, but its
// power-down still serves what a stop serves (the settles after its supplies, the regulators' script's pauses),
// which the model decides: the hardware library says how long that may be, and 30 s more cover the rest, so that
// only a run that ignores the close reaches it. A start kept during a single-item test waits that long for the test
// to let the site go, and a half of a dual start that long for its other half's stopped run to report.
#include <chrono>

#include "port/module.h"

// The hardware library's PowerDownStopMs (none: 0), and 30 s.
std::chrono::milliseconds RunEndCloseLimit(port::ModuleHandle hardware);
