/*
 * Reads graphics adapters through a table of ADL functions. Construction counts the adapters, caps
 * the count at kAtiMaxAdapters and fetches one info record per adapter. For each adapter it then
 * learns whether the adapter is active and whether its fan reports percent. Update polls each
 * active adapter's fan, activity and temperature, converts them to MHz and degrees, and keeps the
 * old value whenever a query fails. The held library handle outlives the destructor's call to
 * MainControlDestroy.
 */
#include "applet/sensors/ATIUnit.h"

#include <cstdlib>
#include <utility>

// Allocation callback for the library: a negative size yields null, and a zero size still asks
// calloc for one byte, so the library gets distinct zeroed memory.
void* KES_ADL_CALLBACK AdlAlloc(int32_t size) {
  if (size < 0) return nullptr;
  return std::calloc(size > 0 ? static_cast<size_t>(size) : 1, 1);
}

tAtiGPU::tAtiGPU(const TAdlApi& api, std::shared_ptr<void> library) : api_(api), library_(std::move(library)) {
  Init();
}

void tAtiGPU::Init() {
  if (!api_.NumberOfAdapters) {
    AdapterCount = -1;
    return;
  }
  int32_t count = 0;
  const int32_t status = api_.NumberOfAdapters(&count);
  // A non-zero status takes the place of the count, so the check below only lets a successful,
  // positive count through to allocation.
  AdapterCount = status != 0 ? status : count;
  if (AdapterCount <= 0) return;
  // A machine has a handful of adapters; a library reporting more is read
  // for the first kAtiMaxAdapters only, so that it can neither exhaust
  // memory nor stall the start. AdapterCount is what was allocated, and the
  // layout's groups and the tick are sized by it.
  if (AdapterCount > kAtiMaxAdapters) AdapterCount = kAtiMaxAdapters;
  states_.assign(static_cast<size_t>(AdapterCount), TState{});
  info_.assign(static_cast<size_t>(AdapterCount), TAdlAdapterInfo{});
  // Each record carries its own size, which the library reads before filling it.
  for (TAdlAdapterInfo& rec : info_) rec.size = sizeof(TAdlAdapterInfo);
  // The buffer is given in bytes: for 2 adapters, 2 * sizeof(TAdlAdapterInfo). On failure every
  // state stays zero, so Update polls nothing.
  if (!api_.AdapterInfo ||
      api_.AdapterInfo(info_.data(), AdapterCount * static_cast<int32_t>(sizeof(TAdlAdapterInfo))) != 0)
    return;
  for (size_t i = 0; i < states_.size(); ++i) {
    const int32_t index = info_[i].adapterIndex;
    int32_t active = 0;
    // An adapter whose active query fails keeps active 0 and is skipped by Update.
    if (!api_.AdapterActive || api_.AdapterActive(index, &active) != 0) continue;
    states_[i].active = active;
    TAdlFanSpeedInfo fan{};
    fan.size = sizeof(fan);
    if (api_.FanSpeedInfo && api_.FanSpeedInfo(index, kAdlThermalController0, &fan) == 0)
      states_[i].percentReadable = fan.flags & kAdlFanReadsPercent;
  }
}

tAtiGPU::~tAtiGPU() {
  // The library is still loaded here because library_ is released only after this body ends.
  states_.clear();
  if (api_.MainControlDestroy) api_.MainControlDestroy();
}

void tAtiGPU::Update() {
  if (AdapterCount <= 0) return;
  for (size_t i = 0; i < states_.size() && i < info_.size(); ++i) {
    TState& s = states_[i];
    // Only adapters reported active (exactly 1) are polled; the others keep their zeroed values.
    if (s.active != 1) continue;
    const int32_t index = info_[i].adapterIndex;
    if (s.percentReadable == 1 && api_.FanSpeed) {
      TAdlFanSpeedValue fan{};
      fan.size = sizeof(fan);
      fan.speedType = kAdlFanSpeedPercent;
      if (api_.FanSpeed(index, kAdlThermalController0, &fan) == 0) s.fanSpeed = fan.fanSpeed;
    }
    TAdlActivity activity{};
    activity.size = sizeof(activity);
    if (api_.CurrentActivity && api_.CurrentActivity(index, &activity) == 0) {
      s.usage = activity.activityPercent;
      // Engine and memory clocks are divided by 100 with rounding: 85049 gives 850 and 85050 gives
      // 851.
      s.coreClock = AdlRoundDiv(activity.engineClock, 100);
      s.memClock = AdlRoundDiv(activity.memoryClock, 100);
    }
    TAdlTemperature temperature{};
    temperature.size = sizeof(temperature);
    // The temperature is divided by 1000 with rounding, so 45500 gives 46 degrees.
    if (api_.Temperature && api_.Temperature(index, kAdlThermalController0, &temperature) == 0)
      s.temperature = AdlRoundDiv(temperature.temperature, 1000);
  }
}

// VRamUsage and FanRPM are left 0 because this reader has no such values.
tGpuReading tAtiGPU::GetReading(uint32_t i) const {
  tGpuReading r;
  r.Temperature = GetTemperature(i);
  r.CoreClock = GetCoreClock(i);
  r.MemClock = GetMemClock(i);
  r.Usage = GetUsage(i);
  r.FanSpeed = GetFanSpeed(i);
  return r;
}
