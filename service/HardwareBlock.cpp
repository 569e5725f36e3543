// Writer and reader rules of the shared hardware block.
#include "service/HardwareBlock.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/CpuPass.h"

// Uses nearbyint under a forced round-to-nearest mode, so 2.5 gives 2 and 3.5 gives 4; NaN gives
// 0, and values past the int range are clamped to its ends.
int RoundHalfEven(double value) {
  if (!(value == value)) return 0;  // NaN
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  // std::nearbyint rounds in the current mode; force ties-to-even for this call.
  const int previous = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double rounded = std::nearbyint(value);
  // Restoring the caller's mode keeps later floating-point work on this thread rounding as it did
  // before.
  std::fesetround(previous);
  return static_cast<int>(rounded);
}

void PrepareHardwareBlock(tHardwareBlock& block, uint32_t versionMS, uint32_t versionLS) {
  // Zeroing first leaves the identity, clocks, slots and Generation at 0 until SetBlockIdentity
  // and UpdateHardwareBlock fill them.
  std::memset(&block, 0, sizeof block);
  block.RecordSize = kHardwareBlockSize;
  block.VersionMS = versionMS;
  block.VersionLS = versionLS;
}

void SetBlockIdentity(tHardwareBlock& block, uint32_t signature, int processorCount) {
  block.Signature = signature;
  block.ProcessorCount = processorCount;
}

tBlockReadings SamplerReadings(const tCpuSampler& sampler, double* temperatures, int count) {
  // temperatures must hold at least count entries; the result points into that array, so the array
  // must outlive the returned readings.
  for (int i = 0; i < count; ++i) temperatures[i] = sampler.GetTemperature(static_cast<uint32_t>(i));
  tBlockReadings r;
  r.TjMax = sampler.TjMax;
  r.TscClock = sampler.TscClock;
  r.CpuClock = sampler.CpuClock;
  r.Multiplier = sampler.Multiplier;
  r.BusClock = sampler.BusClock;
  r.Generation = sampler.GetGeneration();
  r.ProcessorCount = count;
  r.Temperatures = temperatures;
  return r;
}

void UpdateHardwareBlock(tHardwareBlock& block, const tBlockReadings& readings) {
  block.TscClock = readings.TscClock;
  block.CpuClock = readings.CpuClock;
  // TjMax is stored in whole degrees, for example 99.5 becomes 100 and 100.5 also becomes 100.
  block.TjMax = RoundHalfEven(readings.TjMax);
  if (readings.Temperatures != nullptr) {
    // A count above 16 fills only slots 0..15, and a count of 0 or less writes none; slots past
    // the count keep their earlier values.
    const int slots = std::min(readings.ProcessorCount, kHardwareBlockSlots);
    for (int i = 0; i < slots; ++i) block.Temperatures[i] = readings.Temperatures[i];
  }
  block.Generation = readings.Generation;
  if (IsMultiplierGeneration(readings.Generation)) {
    block.BusClock = readings.BusClock;
    // For example, a multiplier of 36 at a 100 MHz bus clock gives 3600 MHz.
    block.MultiplierClock = readings.Multiplier * readings.BusClock;
  } else {
    block.MultiplierClock = block.TscClock;
  }
}

void StoreBlockLoads(tHardwareBlock& block, const double* loads, int count) {
  const int slots = std::min(count, kHardwareBlockSlots);
  for (int i = 0; i < slots; ++i) block.Loads[i] = loads[i];
}

bool ReadHardwareBlock(const void* data, size_t length, tBlockReading& reading) {
  if (data == nullptr || length < sizeof(uint32_t)) return false;
  uint32_t recordSize = 0;
  std::memcpy(&recordSize, data, sizeof recordSize);
  // Any other size is refused; checking the size before the length lets the copy below read only
  // bytes that are readable.
  if (recordSize != kHardwareBlockSize && recordSize != kOldHardwareBlockSize) return false;
  if (length < recordSize) return false;

  // Copy only the bytes the record claims; the rest of the local copy stays 0.
  tHardwareBlock block;
  std::memset(&block, 0, sizeof block);
  // For a 296-byte record, Generation, MultiplierClock and BusClock stay 0 in this copy.
  std::memcpy(&block, data, recordSize);

  reading = tBlockReading();
  reading.RecordSize = recordSize;
  reading.VersionMS = block.VersionMS;
  reading.VersionLS = block.VersionLS;
  reading.Signature = block.Signature;
  reading.TjMax = block.TjMax;
  reading.TscClock = block.TscClock;
  reading.CpuClock = block.CpuClock;
  std::memcpy(reading.Temperatures, block.Temperatures, sizeof reading.Temperatures);
  reading.Generation = block.Generation;
  // Only the newer form of a multiplier generation gives MultiplierClock and BusClock; an older
  // record or another generation falls back to TscClock with HasBusClock false. Loads are never
  // carried into the reading.
  if (recordSize == kHardwareBlockSize && IsMultiplierGeneration(block.Generation)) {
    reading.MultiplierClock = block.MultiplierClock;
    reading.HasBusClock = true;
    reading.BusClock = block.BusClock;
  } else {
    reading.MultiplierClock = block.TscClock;
  }
  return true;
}

void FormatServiceVersion(uint32_t versionMS, uint32_t versionLS, std::string& text) {
  char version[64];
  std::snprintf(version, sizeof version, "Service %d.%d.%d.%d", static_cast<int>(versionMS >> 16),
                static_cast<int>(versionMS & 0xFFFF), static_cast<int>(versionLS >> 16),
                static_cast<int>(versionLS & 0xFFFF));
  // assign reuses the existing capacity of text, so repeated calls with a version of equal length
  // do not allocate.
  text.assign(version);
}
