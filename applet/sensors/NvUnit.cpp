/*
 * Reads graphics adapters through a resolved NVAPI table. Construction enumerates the physical GPU
 * handles, caps them at kNvMaxPhysicalGpus and gives each adapter one zeroed record. Update walks
 * those handles. For each, it queries thermal, cooler, usage, clock and tachometer data, zeroing
 * and versioning every structure before its call. The getters read the records, answering 0 past
 * AdapterCount.
 */
#include "applet/sensors/NvUnit.h"

#include <cstring>

tNvGPU::tNvGPU(const TNvApiTable* api) : api_(api) {
  // Without a table or its enumerate function, AdapterCount stays 0, so Update does nothing and
  // every getter answers 0.
  if (!api_ || !api_->EnumPhysicalGPUs) return;
  uint32_t count = 0;
  if (api_->EnumPhysicalGPUs(handles_, &count) != 0) return;
  if (count > kNvMaxPhysicalGpus) count = kNvMaxPhysicalGpus;
  AdapterCount = count;
  records_.assign(count, TRecord{});
}

void tNvGPU::Update() {
  for (uint32_t i = 0; i < AdapterCount; ++i) UpdateAdapter(handles_[i], records_[i]);
}

void tNvGPU::UpdateAdapter(TNvGpuHandle gpu, TRecord& r) {
  TNvThermalSettings thermal;
  std::memset(&thermal, 0, sizeof(thermal));
  thermal.version = kNvThermalSettingsVersion;
  // A failing thermal query returns before all later queries, so every field of this adapter keeps
  // its previous value.
  if (api_->GetThermalSettings(gpu, kNvAllThermalSensors, &thermal) != 0) return;
  for (const TNvThermalSensor& s : thermal.sensor)
    if ((s.target & 0xFF) == 1) r.temperature = static_cast<uint32_t>(s.currentTemp);

  TNvCoolerSettings cooler;
  std::memset(&cooler, 0, sizeof(cooler));
  cooler.version = kNvCoolerSettingsVersion;
  // Only the first cooler's level is kept.
  if (api_->GetCoolerSettings(gpu, 0, &cooler) == 0 && cooler.count > 0) r.fanSpeed = cooler.cooler[0].currentLevel;

  TNvUsages usages;
  std::memset(&usages, 0, sizeof(usages));
  usages.version = kNvUsagesVersion;
  if (api_->GetUsages(gpu, &usages) == 0) {
    r.usage = usages.usage[kNvUsageGpu];
    r.vramUsage = usages.usage[kNvUsageMemory];
  }

  TNvAllClocks clocks;
  std::memset(&clocks, 0, sizeof(clocks));
  clocks.version = kNvAllClocksVersion;
  // For example, a core word of 850400 gives 850 MHz; a non-zero alternative word of 1700000
  // replaces that with 1700000 / 2000 = 850.
  if (api_->GetAllClocks(gpu, &clocks) == 0) {
    // kHz to MHz; the alternative core word counts in units of 0.5 kHz.
    r.coreClock = NvRoundDiv(clocks.clock[kNvClockCore], 1000);
    r.memClock = NvRoundDiv(clocks.clock[kNvClockMemory], 1000);
    if (clocks.clock[kNvClockCoreAlt] != 0) r.coreClock = NvRoundDiv(clocks.clock[kNvClockCoreAlt], 2000);
  }

  uint32_t rpm = 0;
  if (api_->GetTachReading(gpu, &rpm) == 0) r.fanRpm = rpm;
}

// All seven values, including video-memory load and fan revolutions, which this reader has.
tGpuReading tNvGPU::GetReading(uint32_t i) const {
  tGpuReading r;
  r.Temperature = GetTemperature(i);
  r.CoreClock = GetCoreClock(i);
  r.MemClock = GetMemClock(i);
  r.Usage = GetUsage(i);
  r.VRamUsage = GetVRamUsage(i);
  r.FanRPM = GetFanRPM(i);
  r.FanSpeed = GetFanSpeed(i);
  return r;
}
