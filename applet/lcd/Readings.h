// What was measured, apart from what the user configured (Layout.h): the
// processor snapshot, the loads, memory, network and graphics readings of
// the last gathering, and the values gathering derives from them. The
// composition draws the layout's elements with these values; nothing here
// says where or whether a value is shown.
#pragma once
#include <cstdint>
#include <vector>

#include "applet/sensors/GpuReading.h"
#include "common/Temperature.h"

// A temperature in the display unit: degrees Fahrenheit when they are on.
inline double ToDisplayUnit(double celsius, bool fahrenheit) { return fahrenheit ? CelsiusToFahrenheit(celsius) : celsius; }

// The applet's processor snapshot: the core clock, the real and bus clocks
// of the real-clock page, the signature, and one temperature per logical
// processor in the display unit (0 for a processor without a reading).
struct tCPUData {
  double Frequency = 0;
  double RealClock = 0;
  double BusClock = 0;
  uint32_t Signature = 0;
  std::vector<double> Temperatures;
};

struct tLcdReadings {
  tCPUData Cpu;
  std::vector<double> CoreLoads;  // percent per logical processor
  double Memory = 0;              // percent of physical memory in use
  double UpStream = 0;            // bytes per second
  double DnStream = 0;
  // Gathering's means (FinishGathering).
  double CpuAverage = 0;  // mean processor temperature, display unit
  double CpuUsage = 0;    // mean processor load
  double Intel = 0;       // CpuAverage rounded, for an Intel primary adapter
  // The processor alarm's threshold in the display unit, as compared, and
  // the TjMax (degrees C) a negative setting counts down from; 0 while unknown.
  int32_t CpuAlarm = 0;
  int32_t CpuAlarmTjMax = 0;
  // The readers' current values, one entry per adapter; empty without the
  // maker's reader.
  std::vector<tGpuReading> Nv;
  std::vector<tGpuReading> Ati;
};
