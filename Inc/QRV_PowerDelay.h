#pragma once
// A module's supply channels and their settling delays ([QRV_HW] HW_PowerDelay1 to HW_PowerDelay8 of the model's
// Sensor.ini): a supply settles within seconds, and each delay is waited at every power-up and power-down of every
// module, also at the station's close. The hardware library waits them; the main program bounds its close by them.
inline constexpr int kQrvPowerChannels = 8;
inline constexpr int kQrvMaxPowerDelayMs = 10000;
