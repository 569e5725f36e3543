#pragma once
// The register table (RegisterAccess.h) served by a PawnIO module: MSRs
// through ioctl_read_msr / ioctl_write_msr, SMN registers through
// ioctl_read_smn (AMDFamily17), the reported temperature through
// ioctl_read_miscctl (AMDFamily10), the K8 sensors through
// ioctl_get_thermtrip (AMDFamily0F). CPUID and the TSC are user-mode
// instructions and come from the platform's hooks.
//
// A call the driver refuses gives no reading and is reported once through
// Notice (per function and arguments), not at every pass. Registers the
// module is known never to offer (Intel's fixed counters, their control
// registers and 0x1A0; the architectural APERF/MPERF on Zen, where the
// read-only copies serve) are not asked for and not reported: the pass then
// takes its effective ratio from APERF/MPERF.

#include "common/PawnIoProtocol.h"
#include "common/RegisterAccess.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the platform provides; every entry is required.
struct tPawnIoHooks {
  void* Context = nullptr;
  // Runs a function of the loaded module with the calling thread on the
  // given logical processor; the driver's NTSTATUS, results filled on success.
  uint32_t (*Execute)(void* context, int32_t processor, const char* function,
                      const uint64_t* args, size_t argCount, uint64_t* results,
                      size_t resultCount) = nullptr;
  // The CPUID and RDTSC instructions on the given processor.
  bool (*Cpuid)(void* context, int32_t processor, uint32_t leaf, uint32_t regs[4]) = nullptr;
  bool (*ReadTsc)(void* context, int32_t processor, uint64_t* value) = nullptr;
  // The named lock other programs take around PCI configuration accesses.
  bool (*LockPci)(void* context) = nullptr;
  void (*UnlockPci)(void* context) = nullptr;
};

// The PawnIO back end's state; keep it alive as long as the table made from it.
// Touched only by the thread that runs identification and passes.
struct tPawnIoAccess {
  tPawnIoModule Module = tPawnIoModule::None;
  tPawnIoHooks Hooks;
  // Receives one line per refused call; may be null.
  void (*Notice)(const char* line) = nullptr;
  // The calls already reported ("ioctl_read_msr 0x19C").
  std::vector<std::string> Reported;
};

// The address of the thermal device of node 0 (bus 0, device 0x18,
// function 3), which the AMD modules read for the old families.
constexpr uint32_t kPawnIoThermalDevice = 0xC3;

tRegisterAccess MakePawnIoAccess(tPawnIoAccess& access);

// The line that reports a refused call, e.g.
// "PawnIO: ioctl_read_msr 0x19C refused (status 0xC0000022)".
std::string PawnIoRefusalLine(const char* function, const uint64_t* args, size_t argCount,
                              uint32_t status);
