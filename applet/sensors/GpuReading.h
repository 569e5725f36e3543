// One graphics adapter's readings, in the one shape both readers give them
// (degrees Celsius, MHz, percent, revolutions per minute). The ATI reader
// has no video-memory load or fan revolutions; it leaves them 0.
#pragma once

struct tGpuReading {
  double Temperature = 0;
  double CoreClock = 0;
  double MemClock = 0;
  double Usage = 0;
  double VRamUsage = 0;
  double FanRPM = 0;
  double FanSpeed = 0;
};
