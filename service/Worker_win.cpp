// The service's worker and the console diagnostics: one start (the driver
// back end, the version and driver lines, the sampler, its warm-up and what
// it found) and two loops over the one CPU sampler, the service's copying
// into the shared block and the console's printing.
#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/CPUUnit_win.h"
#include "service/ServiceMessages.h"
#include "service/ServiceState_win.h"
#include "service/SharedSection_win.h"
#include "service/Support_win.h"

std::string DriverPath;
std::string LogFileName;
std::atomic<bool> StopRequested{false};
std::atomic<bool> PauseRequested{false};
tHardwareBlock LocalBlock;

namespace {

std::unique_ptr<tCPUThread> Sampler;

// Stops the sampler's thread and destroys it, in that order.
void StopSampler() {
  if (!Sampler) return;
  Sampler->Terminate();
  Sampler.reset();
}

void DebugLine(const char* line) { LogMessage(line); }
void LogLine(const std::string& line) { LogMessage(line.c_str()); }

// What differs between the two roles' start: where the start-up lines go
// (the service logs them with the date, the console writes them straight),
// the warm-up, and the console's own forms of two lines.
struct tRole {
  void (*Write)(const std::string& line);
  uint32_t WarmUpMs;
  tDebugCallback Debug;  // the sampler's per-pass lines; the service has none
  bool Console;
};
const tRole kServiceRole = {&LogLine, 3000, nullptr, false};
const tRole kConsoleRole = {&WriteConsoleLine, 1500, &DebugLine, true};

// Looks for "WinRing0.dll" and chooses the engine's back end: the library
// when it is found and starts its driver, else PawnIO. Then writes the
// version line and the back end's line. Without the library and without
// PawnIO it logs "File not found %s!" and the reason instead, and gives
// null: the caller then ends. A library that is found but does not start
// leaves the back end's choice to the engine (which may stay idle).
std::unique_ptr<tEngineDriver> OpenDriver(const tRole& role, uint32_t& most, uint32_t& least) {
  FindDriverLibrary();
  const bool found = FileExists(DriverPath);
  auto driver = std::make_unique<tEngineDriver>(found ? DriverPath.c_str() : nullptr);
  if (!found && !driver->IsReady()) {
    LogMessage(FormatText("File not found %s!", DriverPath.c_str()).c_str());
    LogMessage(driver->GetLogLine().c_str());
    return nullptr;
  }
  ReadOwnVersion(most, least);
  role.Write(VersionLine(most, least));
  role.Write(driver->GetLogLine());
  return driver;
}

// Creates the sampler on the driver, waits for its warm-up and writes what
// it found: the processor, then the lines of its clock model. The console
// writes the TjMax line in its OEM code page and a clock without multiplier
// in full, each followed by an empty line.
void StartSampler(const tRole& role, std::unique_ptr<tEngineDriver> driver) {
  Sampler = std::make_unique<tCPUThread>(std::move(driver), role.Debug, &DebugLine);
  SleepMs(role.WarmUpMs);
  const tCPUThread& s = *Sampler;
  role.Write(ModelLine(s.GetModelName(), s.ProcessorCount));
  if (IsMultiplierGeneration(s.GetGeneration())) {
    if (s.IdaEnabled) role.Write("Intel Dynamic Acceleration technology (IDA) found");
    role.Write(FrequencyDetailLine(s.TscClock, s.BaseMultiplier, s.BusClock));
    role.Write(role.Console ? AnsiToOem(TjMaxLine(s.TjMax)) + "\n\r" : TjMaxLine(s.TjMax));
  } else if (role.Console) {
    role.Write(FormatText("Frequency: %.6f Mhz", static_cast<double>(s.TscClock)) + "\n\r");
  } else {
    role.Write(FormatText("Frequency: %d Mhz", RoundHalfEven(s.TscClock)));
  }
}

// One second's copy of the sampler's readings into the local record.
void FillLocalBlock(std::vector<double>& loads) {
  const tCPUThread& s = *Sampler;
  // GetCpuUsage writes one entry per logical processor, which may be more
  // than the record's 16 slots; only the first 16 are copied.
  if (GetCpuUsage(loads.data())) StoreBlockLoads(LocalBlock, loads.data(), static_cast<int>(loads.size()));

  double temperatures[kHardwareBlockSlots] = {};
  const int slots = std::min<int>(s.ProcessorCount, kHardwareBlockSlots);
  UpdateHardwareBlock(LocalBlock, SamplerReadings(s, temperatures, slots));
}

}  // namespace

void ServiceWorker() {
  tSharedSection section;
  uint32_t most = 0;
  uint32_t least = 0;
  std::unique_ptr<tEngineDriver> driver = OpenDriver(kServiceRole, most, least);
  if (driver) {
    PrepareHardwareBlock(LocalBlock, most, least);
    if (!section.Create()) {
      LogMessage("Failed to initialize Shared Memory!");
    } else if (section.Clear()) {
      StartSampler(kServiceRole, std::move(driver));
      SetBlockIdentity(LocalBlock, Sampler->Signature, Sampler->ProcessorCount);
      std::vector<double> loads(static_cast<size_t>(std::max<int32_t>(GetProcessorCount(), 0)), 0.0);
      for (;;) {
        if (!PauseRequested) {
          FillLocalBlock(loads);
          // A second whose view cannot be mapped is skipped.
          section.Publish(LocalBlock);
        }
        SleepMs(1000);
        if (StopRequested) break;
      }
    }
  }
  StopSampler();
  section = tSharedSection();
  LogMessage("Leaving Service");
}

void ConsoleDiagnostics() {
  uint32_t most = 0;
  uint32_t least = 0;
  std::unique_ptr<tEngineDriver> driver = OpenDriver(kConsoleRole, most, least);
  if (!driver) return;
  StartSampler(kConsoleRole, std::move(driver));
  tCPUThread& s = *Sampler;
  const bool multiplierClock = IsMultiplierGeneration(s.GetGeneration());
  for (;;) {
    if (multiplierClock) {
      LogMessage(ClockDetailLine(s.CpuClock, s.Multiplier, s.BusClock).c_str());
    } else {
      LogMessage(FormatText("%.6f Mhz", static_cast<double>(s.CpuClock)).c_str());
    }
    s.DebugOutput = true;
    if (WaitOrEscape(1000) || StopRequested) break;
  }
  StopSampler();
}
