// The PawnIO back end of the register table against a fake driver that
// records each module call and answers from a table.
#include "common/CpuPass.h"
#include "common/PawnIoAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// One module call as the fake saw it. Equality compares the processor, the function name and every
// argument in order, so one EXPECT_EQ checks a whole call.
struct tCall {
  int32_t Processor;
  std::string Function;
  std::vector<uint64_t> Args;
  bool operator==(const tCall& o) const {
    return Processor == o.Processor && Function == o.Function && Args == o.Args;
  }
};

// Lets gtest print a call that failed to match, with its arguments in hex.
std::ostream& operator<<(std::ostream& out, const tCall& c) {
  out << c.Function << " on " << c.Processor << " (";
  for (uint64_t a : c.Args) out << std::hex << "0x" << a << " ";
  return out << ")";
}

// A module call answers Results[function + first argument], or is refused
// with Refused[...] when listed there.
struct tFakeDriver {
  // Every Execute call in order. Each is recorded before the refusal check, so refused calls are
  // listed too.
  std::vector<tCall> Calls;
  // Answers keyed by Key(). operator[] inserts zero for a missing key, so an unlisted call
  // succeeds and answers 0.
  std::map<std::string, uint64_t> Results;
  // A status returned in place of an answer. A refused call leaves the caller's result slots
  // untouched.
  std::map<std::string, uint32_t> Refused;
  std::vector<std::string> Notices;
  // Counts of LockPci and UnlockPci calls. A lock that fails is still counted.
  int Locks = 0, Unlocks = 0;
  bool LockFails = false;
  tPawnIoAccess Access;
  tRegisterAccess Table{};

  // Context holds this, so the fake must stay where it was built. A copy or a move would leave the
  // hooks pointing at the old object.
  explicit tFakeDriver(tPawnIoModule module) {
    Access.Module = module;
    Access.Hooks.Context = this;
    Access.Hooks.Execute = [](void* context, int32_t processor, const char* function,
                              const uint64_t* args, size_t argCount, uint64_t* results,
                              size_t resultCount) -> uint32_t {
      tFakeDriver& self = *static_cast<tFakeDriver*>(context);
      self.Calls.push_back({processor, function, std::vector<uint64_t>(args, args + argCount)});
      // Only the first argument goes into the key, or zero when there is none. Two writes to one
      // MSR with different values therefore share an entry.
      const std::string key = Key(function, argCount ? args[0] : 0);
      if (self.Refused.count(key)) return self.Refused[key];
      // Each result slot gets the same answer.
      for (size_t i = 0; i < resultCount; ++i) results[i] = self.Results[key];
      return kNtSuccess;
    };
    // CPUID always succeeds, puts 0x11 in the first register and leaves the other three as they
    // were.
    Access.Hooks.Cpuid = [](void*, int32_t, uint32_t, uint32_t regs[4]) {
      regs[0] = 0x11;
      return true;
    };
    Access.Hooks.ReadTsc = [](void*, int32_t, uint64_t* value) {
      *value = 1234;
      return true;
    };
    Access.Hooks.LockPci = [](void* context) {
      tFakeDriver& self = *static_cast<tFakeDriver*>(context);
      ++self.Locks;
      return !self.LockFails;
    };
    Access.Hooks.UnlockPci = [](void* context) { ++static_cast<tFakeDriver*>(context)->Unlocks; };
    Table = MakePawnIoAccess(Access);
    // Notice is a plain function pointer with no context, so it reaches the fake through Current.
    // Only the most recently built fake collects notices.
    Current = this;
    Access.Notice = [](const char* line) { Current->Notices.push_back(line); };
  }

  // The first argument is written in decimal: Key("ioctl_read_msr", 0x19C) gives "ioctl_read_msr
  // 412". This is why the tests spell their keys in decimal.
  static std::string Key(const std::string& function, uint64_t first) {
    return function + " " + std::to_string(first);
  }
  static tFakeDriver* Current;
};
tFakeDriver* tFakeDriver::Current = nullptr;

constexpr uint32_t kNtNotSupported = 0xC00000BBu;

}  // namespace

// Each case runs one table operation on a fresh fake for its module and expects exactly one module
// call, with the given processor, function and arguments, and the answer passed back unchanged.
TEST(PawnIoAccess, EachRegisterOperationIsItsModulesCall) {
  struct tCase {
    const char* What;
    tPawnIoModule Module;
    // Runs the operation on the table and returns its success; a read leaves its 32-bit reading in
    // the second argument.
    bool (*Run)(const tRegisterAccess&, uint32_t*);
    tCall Expected;
  };
  const tCase cases[] = {
      {"MSR on processor 1", tPawnIoModule::IntelMsr,
       [](const tRegisterAccess& t, uint32_t* v) {
         uint64_t value = 0;
         const bool ok = t.ReadMsr(t.Context, 1, 0x19C, &value);
         *v = static_cast<uint32_t>(value);
         return ok;
       },
       {1, "ioctl_read_msr", {0x19C}}},
      {"MSR write", tPawnIoModule::IntelMsr,
       [](const tRegisterAccess& t, uint32_t*) { return t.WriteMsr(t.Context, 0, 0x150, 0x8000001100000000ull); },
       {0, "ioctl_write_msr", {0x150, 0x8000001100000000ull}}},
      {"Zen read-only APERF copy", tPawnIoModule::AmdFamily17,
       [](const tRegisterAccess& t, uint32_t* v) {
         uint64_t value = 0;
         const bool ok = t.ReadMsr(t.Context, 3, 0xC00000E8, &value);
         *v = static_cast<uint32_t>(value);
         return ok;
       },
       {3, "ioctl_read_msr", {0xC00000E8}}},
      {"SMN", tPawnIoModule::AmdFamily17,
       [](const tRegisterAccess& t, uint32_t* v) { return t.ReadSmn(t.Context, 0x59800, v); },
       {0, "ioctl_read_smn", {0x59800}}},
      {"reported temperature of node 1", tPawnIoModule::AmdFamily10,
       [](const tRegisterAccess& t, uint32_t* v) {
         // Device address 0xCB is expected to become node 1 of the miscellaneous-control read, at
         // offset 0xA4.
         return t.ReadReportedTemperature(t.Context, 0xCB, v);
       },
       {0, "ioctl_read_miscctl", {1, 0xA4}}},
      {"K8 core 1", tPawnIoModule::AmdFamily0F,
       [](const tRegisterAccess& t, uint32_t* v) { return t.ReadK8ThermTrip(t.Context, 0xC3, 1, v); },
       {0, "ioctl_get_thermtrip", {0, 1}}},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.What);
    tFakeDriver driver(c.Module);
    // The answer is keyed by the expected first argument, so a call with any other first argument
    // would read 0 and fail the value check.
    driver.Results[tFakeDriver::Key(c.Expected.Function, c.Expected.Args[0])] = 0x883C0000;
    uint32_t value = 0;
    EXPECT_TRUE(c.Run(driver.Table, &value));
    ASSERT_EQ(driver.Calls.size(), 1u);
    EXPECT_EQ(driver.Calls[0], c.Expected);
    // A write returns no reading, so only reads check the value.
    if (c.Expected.Function != "ioctl_write_msr") {
      EXPECT_EQ(value, 0x883C0000u);
    }
    // Only the AmdFamily0F module takes the PCI lock, once per call, and each lock is released.
    EXPECT_EQ(driver.Locks, c.Module == tPawnIoModule::AmdFamily0F ? 1 : 0);
    EXPECT_EQ(driver.Unlocks, driver.Locks);
    EXPECT_TRUE(driver.Notices.empty());
  }
}

// The table itself refuses the listed MSRs: no driver call is made and no notice is given.
TEST(PawnIoAccess, RegistersTheModuleNeverOffersAreNotAsked) {
  tFakeDriver intel(tPawnIoModule::IntelMsr);
  uint64_t value = 7;
  for (uint32_t msr : {0x1A0u, 0x309u, 0x30Au, 0x30Bu, 0x38Du, 0x38Fu}) {
    EXPECT_FALSE(intel.Table.ReadMsr(intel.Table.Context, 0, msr, &value)) << std::hex << msr;
    EXPECT_FALSE(intel.Table.WriteMsr(intel.Table.Context, 0, msr, 3)) << std::hex << msr;
  }
  EXPECT_TRUE(intel.Calls.empty());
  // There is no Results entry, so APERF reads as 0 but succeeds: the Intel module answers it.
  EXPECT_TRUE(intel.Table.ReadMsr(intel.Table.Context, 0, 0xE8, &value));  // APERF is offered

  tFakeDriver zen(tPawnIoModule::AmdFamily17);
  // On AmdFamily17 the architectural APERF and MPERF are not offered; the first test reads the
  // read-only copy at 0xC00000E8 instead.
  EXPECT_FALSE(zen.Table.ReadMsr(zen.Table.Context, 0, 0xE7, &value));
  EXPECT_FALSE(zen.Table.ReadMsr(zen.Table.Context, 0, 0xE8, &value));
  EXPECT_TRUE(zen.Calls.empty());
  EXPECT_TRUE(intel.Notices.empty());
  EXPECT_TRUE(zen.Notices.empty());
}

TEST(PawnIoAccess, RefusedCallGivesNoReadingAndOneNoticePerRegister) {
  tFakeDriver driver(tPawnIoModule::IntelMsr);
  driver.Refused["ioctl_read_msr 412"] = kNtAccessDenied;  // 0x19C
  driver.Refused["ioctl_write_msr 336"] = kNtAccessDenied;  // 0x150
  uint64_t value = 0;
  // Three passes over four processors refuse each register twelve times. Only the first refusal of
  // each register gives a notice, whatever the processor or the value written.
  for (int pass = 0; pass < 3; ++pass)
    for (int32_t p = 0; p < 4; ++p) {
      EXPECT_FALSE(driver.Table.ReadMsr(driver.Table.Context, p, 0x19C, &value));
      EXPECT_FALSE(driver.Table.WriteMsr(driver.Table.Context, p, 0x150, 100 + pass));
      // A refusal of one register does not stop the others: 0x198 has no entry and still reads
      // successfully.
      EXPECT_TRUE(driver.Table.ReadMsr(driver.Table.Context, p, 0x198, &value));
    }
  EXPECT_EQ(driver.Notices,
            (std::vector<std::string>{"PawnIO: ioctl_read_msr 0x19C refused (status 0xC0000022)",
                                      "PawnIO: ioctl_write_msr 0x150 refused (status 0xC0000022)"}));
}

TEST(PawnIoAccess, OldAmdThermalDeviceByItsIdOnNodeZero) {
  tFakeDriver k10(tPawnIoModule::AmdFamily10);
  k10.Results["ioctl_read_miscctl 0"] = 0x13031022;  // device 0x1303 of vendor 0x1022
  // On AmdFamily10 the id is read at offset 0 of node 0, and its device half must equal the one
  // asked for; 0x1203 does not.
  EXPECT_EQ(k10.Table.FindThermalDevice(k10.Table.Context, 0x1203), kPciNotFound);
  EXPECT_EQ(k10.Table.FindThermalDevice(k10.Table.Context, 0x1303), kPawnIoThermalDevice);
  EXPECT_EQ(k10.Calls.back(), (tCall{0, "ioctl_read_miscctl", {0, 0}}));
  // A refused id read means no device is found.
  k10.Refused["ioctl_read_miscctl 0"] = kNtNotSupported;
  EXPECT_EQ(k10.Table.FindThermalDevice(k10.Table.Context, 0x1303), kPciNotFound);

  // An address that is no node's miscellaneous-control function is not read.
  uint32_t value = 0;
  for (uint32_t device : {0xC2u, 0xBBu, 0x1C3u, kPciNotFound})
    EXPECT_FALSE(k10.Table.ReadReportedTemperature(k10.Table.Context, device, &value)) << device;
  // These three calls are the FindThermalDevice reads, so none of the four addresses above reached
  // the driver.
  EXPECT_EQ(k10.Calls.size(), 3u);

  tFakeDriver k8(tPawnIoModule::AmdFamily0F);
  // On AmdFamily0F the device is found without any module call.
  EXPECT_EQ(k8.Table.FindThermalDevice(k8.Table.Context, 0x1103), kPawnIoThermalDevice);
  k8.LockFails = true;
  // When the PCI lock fails, the thermal-trip read fails before the module is called.
  EXPECT_FALSE(k8.Table.ReadK8ThermTrip(k8.Table.Context, kPawnIoThermalDevice, 0, &value));
  EXPECT_TRUE(k8.Calls.empty());

  tFakeDriver intel(tPawnIoModule::IntelMsr);
  // The Intel module has no thermal device and no SMN; both lookups fail without a driver call.
  EXPECT_EQ(intel.Table.FindThermalDevice(intel.Table.Context, 0x1203), kPciNotFound);
  EXPECT_FALSE(intel.Table.ReadSmn(intel.Table.Context, 0x59800, &value));
  EXPECT_TRUE(intel.Calls.empty());
}

// A Haswell-like processor over IntelMSR: the fixed counters and 0x1A0 are
// not offered, so the effective ratio comes from APERF/MPERF, and it
// replaces the status ratio only above the base ratio.
TEST(PawnIoAccess, IntelPassTakesTheEffectiveRatioFromAperfAndMperf) {
  struct tCase {
    uint64_t AperfStep;  // per pass; MPERF steps by 3400
    double Multiplier;
  };
  // MPERF steps 3400 per pass. For the first case, 34 × 3800 / 3400 = 38, which is above the base
  // 34, so 38 replaces the status ratio. For the second, 34 × 3000 / 3400 = 30 is not above it, so
  // the status ratio 34 stays.
  for (const tCase& c : {tCase{3800, 38.0}, tCase{3000, 34.0}}) {
    tFakeDriver driver(tPawnIoModule::IntelMsr);
    driver.Results["ioctl_read_msr 418"] = 0x00640000;  // 0x1A2: target 100
    driver.Results["ioctl_read_msr 206"] = 0x2200;      // 0xCE: base 34
    driver.Results["ioctl_read_msr 408"] = 0x2200;      // 0x198: ratio 34
    driver.Results["ioctl_read_msr 412"] = 0x883C0000;  // 0x19C: 60 below target
    tCpuSampler sampler(2);
    sampler.Generation = kGenHaswell;
    sampler.ReadStartupRegisters(driver.Table);
    EXPECT_TRUE(sampler.IdaEnabled);
    // Two passes give APERF and MPERF a previous reading each; between the passes they move by
    // AperfStep and 3400.
    for (int pass = 1; pass <= 2; ++pass) {
      driver.Results["ioctl_read_msr 232"] = c.AperfStep * pass;  // 0xE8
      driver.Results["ioctl_read_msr 231"] = 3400u * pass;        // 0xE7
      // The callback raises the counter it is handed by one and reports success.
      sampler.RunPass(driver.Table, [](int64_t* counter) {
        *counter += 1;
        return true;
      });
    }
    EXPECT_EQ(sampler.Multiplier, c.Multiplier);
    // The target 100 minus the 60 read from 0x19C gives 40.
    EXPECT_EQ(sampler.GetTemperature(1), 40.0);
    EXPECT_TRUE(driver.Notices.empty());
  }
}
