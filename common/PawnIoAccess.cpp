// The PawnIO back end of the register table.
#include "common/PawnIoAccess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Module functions.
constexpr char kReadMsr[] = "ioctl_read_msr";
constexpr char kWriteMsr[] = "ioctl_write_msr";
constexpr char kReadSmn[] = "ioctl_read_smn";
constexpr char kReadMiscCtl[] = "ioctl_read_miscctl";
constexpr char kGetThermTrip[] = "ioctl_get_thermtrip";

constexpr uint64_t kMiscCtlId = 0x00;            // vendor and device id
constexpr uint64_t kMiscCtlReportedTemp = 0xA4;  // families 10h..16h
constexpr uint32_t kAmdVendorId = 0x1022;
constexpr uint32_t kFirstNodeDevice = 0x18;      // node n: device 0x18 + n, function 3
constexpr uint32_t kMiscCtlFunction = 3;
constexpr uint32_t kMaxNode = 7;

// MSRs a module never offers, which the passes ask for by design: the
// module's refusal is expected, so they are neither asked for nor reported.
struct tUnofferedMsrs {
  tPawnIoModule Module;
  uint32_t First;
  uint32_t Last;
};
constexpr tUnofferedMsrs kUnoffered[] = {
    {tPawnIoModule::IntelMsr, 0x1A0, 0x1A0},     // turbo switch
    {tPawnIoModule::IntelMsr, 0x309, 0x30B},     // fixed counters
    {tPawnIoModule::IntelMsr, 0x38D, 0x38D},     // fixed counter control
    {tPawnIoModule::IntelMsr, 0x38F, 0x38F},     // global counter control
    {tPawnIoModule::AmdFamily17, 0xE7, 0xE8},    // MPERF, APERF: only the read-only copies
};

bool Unoffered(tPawnIoModule module, uint32_t msr) {
  for (const tUnofferedMsrs& row : kUnoffered)
    if (row.Module == module && msr >= row.First && msr <= row.Last) return true;
  return false;
}

tPawnIoAccess& Of(void* context) { return *static_cast<tPawnIoAccess*>(context); }

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// Runs a module function; a refusal gives false and is reported once.
bool Call(tPawnIoAccess& a, int32_t processor, const char* function, const uint64_t* args,
          size_t argCount, uint64_t* results, size_t resultCount) {
  const uint32_t status =
      a.Hooks.Execute(a.Hooks.Context, processor, function, args, argCount, results, resultCount);
  if (status == kNtSuccess) return true;
  // A write is named by its register alone, so that a changing value does
  // not make it a new call.
  const size_t named = std::strcmp(function, kWriteMsr) == 0 ? 1 : argCount;
  std::string key = function;
  for (size_t i = 0; i < named; ++i) key += " " + Hex(args[i]);
  if (std::find(a.Reported.begin(), a.Reported.end(), key) == a.Reported.end()) {
    a.Reported.push_back(key);
    if (a.Notice != nullptr) a.Notice(PawnIoRefusalLine(function, args, named, status).c_str());
  }
  return false;
}

// The node of a thermal device address (bus 0, device 0x18 + node, function 3).
bool NodeOf(uint32_t device, uint64_t& node) {
  const uint32_t slot = (device >> 3) & 0x1F;
  if ((device >> 8) != 0 || (device & 7) != kMiscCtlFunction || slot < kFirstNodeDevice ||
      slot > kFirstNodeDevice + kMaxNode)
    return false;
  node = slot - kFirstNodeDevice;
  return true;
}

bool Cpuid(void* context, int32_t processor, uint32_t leaf, uint32_t regs[4]) {
  const tPawnIoHooks& h = Of(context).Hooks;
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  return h.Cpuid(h.Context, processor, leaf, regs);
}

bool ReadTsc(void* context, int32_t processor, uint64_t* value) {
  const tPawnIoHooks& h = Of(context).Hooks;
  return h.ReadTsc(h.Context, processor, value);
}

bool ReadMsr(void* context, int32_t processor, uint32_t msr, uint64_t* value) {
  tPawnIoAccess& a = Of(context);
  *value = 0;
  if (Unoffered(a.Module, msr)) return false;
  const uint64_t args[] = {msr};
  return Call(a, processor, kReadMsr, args, 1, value, 1);
}

bool WriteMsr(void* context, int32_t processor, uint32_t msr, uint64_t value) {
  tPawnIoAccess& a = Of(context);
  if (Unoffered(a.Module, msr)) return false;
  const uint64_t args[] = {msr, value};
  return Call(a, processor, kWriteMsr, args, 2, nullptr, 0);
}

bool ReadSmn(void* context, uint32_t address, uint32_t* value) {
  tPawnIoAccess& a = Of(context);
  if (a.Module != tPawnIoModule::AmdFamily17) return false;
  const uint64_t args[] = {address};
  uint64_t result = 0;
  if (!Call(a, 0, kReadSmn, args, 1, &result, 1)) return false;
  *value = static_cast<uint32_t>(result);
  return true;
}

bool LockSmn(void* context) {
  const tPawnIoHooks& h = Of(context).Hooks;
  return h.LockPci(h.Context);
}

void UnlockSmn(void* context) {
  const tPawnIoHooks& h = Of(context).Hooks;
  h.UnlockPci(h.Context);
}

// Families 10h..16h: node 0's device when its id is the one searched for.
// Family 0Fh: the module finds the device itself; node 0's address stands
// for it.
uint32_t FindThermalDevice(void* context, uint16_t deviceId) {
  tPawnIoAccess& a = Of(context);
  if (a.Module == tPawnIoModule::AmdFamily0F) return kPawnIoThermalDevice;
  if (a.Module != tPawnIoModule::AmdFamily10) return kPciNotFound;
  const uint64_t args[] = {0, kMiscCtlId};
  uint64_t id = 0;
  if (!Call(a, 0, kReadMiscCtl, args, 2, &id, 1)) return kPciNotFound;
  const bool match = (id & 0xFFFF) == kAmdVendorId && ((id >> 16) & 0xFFFF) == deviceId;
  return match ? kPawnIoThermalDevice : kPciNotFound;
}

bool ReadReportedTemperature(void* context, uint32_t thermalDevice, uint32_t* value) {
  tPawnIoAccess& a = Of(context);
  uint64_t args[] = {0, kMiscCtlReportedTemp};
  uint64_t result = 0;
  if (a.Module != tPawnIoModule::AmdFamily10 || !NodeOf(thermalDevice, args[0]) ||
      !Call(a, 0, kReadMiscCtl, args, 2, &result, 1))
    return false;
  *value = static_cast<uint32_t>(result);
  return true;
}

// The module selects the core's sensor itself; the call holds the PCI lock
// because the selection and the read are a pair on the bus.
bool ReadK8ThermTrip(void* context, uint32_t thermalDevice, int core, uint32_t* value) {
  tPawnIoAccess& a = Of(context);
  uint64_t args[] = {0, core ? 1u : 0u};
  if (a.Module != tPawnIoModule::AmdFamily0F || !NodeOf(thermalDevice, args[0])) return false;
  if (!a.Hooks.LockPci(a.Hooks.Context)) return false;
  uint64_t result = 0;
  const bool ok = Call(a, 0, kGetThermTrip, args, 2, &result, 1);
  a.Hooks.UnlockPci(a.Hooks.Context);
  if (ok) *value = static_cast<uint32_t>(result);
  return ok;
}

}  // namespace

std::string PawnIoRefusalLine(const char* function, const uint64_t* args, size_t argCount,
                              uint32_t status) {
  std::string line = std::string("PawnIO: ") + function;
  for (size_t i = 0; i < argCount; ++i) line += " " + Hex(args[i]);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
  return line + " refused (status " + code + ")";
}

tRegisterAccess MakePawnIoAccess(tPawnIoAccess& access) {
  tRegisterAccess table{};
  table.Context = &access;
  table.Cpuid = &Cpuid;
  table.ReadMsr = &ReadMsr;
  table.WriteMsr = &WriteMsr;
  table.ReadTsc = &ReadTsc;
  table.ReadSmn = &ReadSmn;
  table.LockSmn = &LockSmn;
  table.UnlockSmn = &UnlockSmn;
  table.FindThermalDevice = &FindThermalDevice;
  table.ReadReportedTemperature = &ReadReportedTemperature;
  table.ReadK8ThermTrip = &ReadK8ThermTrip;
  return table;
}
