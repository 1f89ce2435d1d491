#pragma once
// How long the station's close lets a start kept during a single-item test wait for that test to let the site
// go. The close cuts the item's waits, but its power-down still settles after each supply it takes down, which
// the model's delays decide: the limit is those settles and 30 s more for the rest of the item's end, so that only
// an item that ignores the close reaches it.
#include <chrono>
#include <string>

// The limit for the model whose Sensor.ini is at `sensorIni`: each channel's HW_PowerDelay<n> (0 when missing
// or below 0, cut to the most a delay may be) added up, and 30 s.
std::chrono::milliseconds SingleItemCloseLimit(const std::string& sensorIni);
