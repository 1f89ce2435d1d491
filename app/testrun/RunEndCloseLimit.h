#pragma once
// How long, at the station's close, a site's run may still take to end. The close cuts a run's waits, but its
// power-down still settles after each supply it takes down, which the model's delays decide: the limit is those
// settles and 30 s more for the rest, so that only a run that ignores the close reaches it. A start kept during a
// single-item test waits that long for the test to let the site go, and a half of a dual start that long for its
// other half's stopped run to report.
#include <chrono>
#include <string>

// The limit for the model whose Sensor.ini is at `sensorIni`: each channel's HW_PowerDelay<n> (0 when missing
// or below 0, cut to the most a delay may be) added up, and 30 s.
std::chrono::milliseconds RunEndCloseLimit(const std::string& sensorIni);
