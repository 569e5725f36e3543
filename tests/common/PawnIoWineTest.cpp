// The PawnIO client and the sampling engine over it, under Wine against the
// real stand-in driver: the test
// installs PawnIOSim.sys from beside itself as the kernel driver "PawnIO" in
// its prefix with the 64-bit "sc" and starts it (the test process keeps
// Wine's driver host alive).
// The driver reads "PawnIO.profile" beside its file at each open and logs to
// "PawnIO.log" there.
#include "common/CPUUnit_win.h"
#include "common/PawnIo_win.h"
#include "common/ProcAddress_win.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Statuses the driver is expected to return for a module meant for another processor and for bytes
// that are no module.
constexpr uint32_t kNtNotSupported = 0xC00000BBu;
constexpr uint32_t kNtInvalidImageFormat = 0xC000007Bu;

// Profiles handed to the driver through WriteProfile. An entry with a trailing processor number,
// such as msr.0x19C.1, is the value seen on that processor, as the pinned reads below check.
const char kIntelProfile[] = R"(vendor=GenuineIntel
signature=0x306C3
processors=4
tsc_mhz=3400
effective_ratio=38
msr.0xCE=0x00002200
msr.0x1A0=0x00850089
msr.0x198=0x00002200
msr.0x19C=0x883C0000
msr.0x19C.1=0x883A0000
)";
const char kZenProfile[] = R"(vendor=AuthenticAMD
signature=0x00A20F12
processors=4
tsc_mhz=3800
base_ratio=38
effective_ratio=45
smn.0x59800=0x4A400000
smn.0x59954=0x00000A40
)";
// pci_device maps a vendor and device id to an address, and the pci entries give registers at that
// address. Node 0's id, read at offset 0, comes from the pci_device line.
const char kFamily10Profile[] = R"(vendor=AuthenticAMD
signature=0x00100F42
processors=4
tsc_mhz=3000
pci_device.0x1022.0x1203=0xC3
pci.0xC3.0xA4=0x34A00000
pci.0xC3.0xD4=0x00000C07
pci.0xC3.0x90=0x12345678
)";
// Each k8_sensor value is the reading of that core, returned in bits 16 to 23 of the thermal-trip
// call.
const char kK8Profile[] = R"(vendor=AuthenticAMD
signature=0x00020FB1
processors=2
tsc_mhz=2200
pci_device.0x1022.0x1103=0xC3
pci.0xC3.0xE4=0x00000000
k8_sensor.0=100
k8_sensor.1=98
)";

// The folder of the running test program, ending in its separator; n is the length
// GetModuleFileNameA wrote.
std::string ProgramFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

// The driver's folder in the prefix, which also holds its profile and its log; GetTempPathA ends
// the path with a backslash.
std::string DriverFolder() {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  return std::string(path) + "pawnio\\";
}

// The whole file as bytes; a missing file gives an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads a module file from the pawnio-modules subfolder beside the program. Any state but Usable
// fails the calling test, yet the bytes read are still returned.
std::vector<uint8_t> ModuleBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  const tModuleFile state =
      ReadPawnIoModuleFile(ProgramFolder() + "pawnio-modules\\" + name, bytes);
  EXPECT_EQ(state, tModuleFile::Usable) << name;
  return bytes;
}

// The driver reads this file at each open, so it must be written before the Open it is meant for.
void WriteProfile(const std::string& text) {
  std::ofstream(DriverFolder() + "PawnIO.profile", std::ios::binary) << text;
}

std::string Log() { return ReadText(DriverFolder() + "PawnIO.log"); }

// Overlapping occurrences are counted too, since each search resumes one character after the start
// of the last match.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string TempDir() {
  char path[MAX_PATH];
  GetTempPathA(MAX_PATH, path);
  return path;
}

// Runs a command line and waits for it; its exit code, or -1.
int Run(const std::string& commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return -1;
  tUniqueHandle owner(process.hProcess), thread(process.hThread);
  WaitForSingleObject(process.hProcess, 30000);
  DWORD code = 0;
  return GetExitCodeProcess(process.hProcess, &code) ? int(code) : -1;
}

// The 64-bit "sc": Wine runs a driver registered by a 32-bit process in its
// 32-bit driver host, which cannot load the 64-bit driver.
std::string NativeSc() {
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  return wow64 ? "C:\\windows\\sysnative\\sc.exe" : "sc.exe";
}

// Copies the driver into the prefix and starts it as the kernel service "PawnIO".
bool InstallDriver(std::string& why) {
  CreateDirectoryA(DriverFolder().c_str(), nullptr);
  const std::string sys = DriverFolder() + "PawnIOSim.sys";
  if (!CopyFileA((ProgramFolder() + "PawnIOSim.sys").c_str(), sys.c_str(), FALSE))
    return why = "copy failed", false;
  const std::string sc = NativeSc();
  if (Run(sc + " create PawnIO type= kernel binPath= \"" + sys + "\"") != 0)
    return why = "sc create failed", false;
  // On a busy machine the driver host may start late: ask again until the
  // device is there (sc's answer alone is not trusted, only the device).
  for (int attempt = 0; attempt < 6; ++attempt) {
    const int code = Run(sc + " start PawnIO");
    // Each start is followed by up to 50 probes 100 ms apart, so six attempts wait about 30 s in
    // all, plus the time sc takes.
    for (int i = 0; i < 50; ++i) {
      tUniqueFileHandle device(CreateFileA(kPawnIoDevicePath, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr));
      // Any error other than file-not-found means the device exists, a refused open for example.
      if (device || GetLastError() != ERROR_FILE_NOT_FOUND) return true;
      Sleep(100);
    }
    // Kept only if every attempt fails; a later success returns before reaching this.
    why = "sc start exit code " + std::to_string(code);
  }
  return false;
}

// SetUpTestSuite is static, so PawnIoEngine, which derives from this fixture, runs it too.
// Installed is then already true, so nothing is installed a second time.
class PawnIoDriver : public testing::Test {
 protected:
  // Once per process: the engine tests below reuse the installed driver.
  static void SetUpTestSuite() {
    if (!Installed) Installed = InstallDriver(Why);
  }

  // Each driver test stops at once and reports why the install failed.
  void SetUp() override { ASSERT_TRUE(Installed) << Why; }

  // Opens a handle on the given profile; with a module file, loads it.
  tPawnIoDevice Open(const std::string& profile, const char* module = nullptr) {
    WriteProfile(profile);
    tPawnIoDevice device;
    uint32_t error = 0, version = 0;
    // EXPECT rather than ASSERT, because this function returns a value. A failed open returns a
    // closed device, and the later calls then fail on their own.
    EXPECT_EQ(device.Open(error, version), tPawnIoOpen::Opened) << "error " << error;
    if (module) {
      EXPECT_EQ(device.LoadModule(ModuleBytes(module)), kNtSuccess) << module;
    }
    return device;
  }

  static bool Installed;
  static std::string Why;
};
bool PawnIoDriver::Installed = false;
std::string PawnIoDriver::Why;

uint64_t ReadMsr(const tPawnIoDevice& device, uint64_t msr, uint32_t expectStatus = kNtSuccess) {
  // 0xDEAD stays when the call writes no result.
  uint64_t value = 0xDEAD;
  EXPECT_EQ(device.Execute("ioctl_read_msr", &msr, 1, &value, 1), expectStatus)
      << "msr 0x" << std::hex << msr;
  return value;
}

// Checks that APERF / MPERF x base equals the effective ratio. Each APERF
// read lies between two MPERF reads, so the bounds hold however long the
// requests take on a busy machine.
void ExpectEffectiveRatio(const tPawnIoDevice& device, uint64_t aperf, uint64_t mperf,
                          double base, double effective) {
  // Reads run in the order m0, a0, m0end, pause, m1, a1, m1end. APERF's change over the widest
  // MPERF span (m1end − m0) gives the lowest ratio, and over the narrowest (m1 − m0end) the
  // highest. The expected ratio must lie between the two, within 0.1 %.
  const uint64_t m0 = ReadMsr(device, mperf), a0 = ReadMsr(device, aperf);
  const uint64_t m0end = ReadMsr(device, mperf);
  Sleep(300);
  const uint64_t m1 = ReadMsr(device, mperf), a1 = ReadMsr(device, aperf);
  const uint64_t m1end = ReadMsr(device, mperf);
  // This also keeps the narrowest span positive before it is divided by.
  ASSERT_GT(m1, m0end);
  const double lowest = base * double(a1 - a0) / double(m1end - m0);
  const double highest = base * double(a1 - a0) / double(m1 - m0end);
  EXPECT_LE(lowest, effective * 1.001);
  EXPECT_GE(highest, effective * 0.999);
  // MPERF counts at the TSC rate: at least 3000 MHz here.
  EXPECT_GT(m1 - m0end, 3000e6 * 0.25);
}

}  // namespace

// Runs before the driver is installed (tests run in the order of this file).
TEST(PawnIoClient, TellsNotInstalledWhenThereIsNoDevice) {
  tPawnIoDevice device;
  uint32_t error = 0, version = 0;
  // With no device, Open reports NotInstalled and passes back the Windows error.
  EXPECT_EQ(device.Open(error, version), tPawnIoOpen::NotInstalled);
  EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(device.IsOpen());
  // Execute on a handle that was never opened is refused with invalid parameter.
  EXPECT_EQ(device.Execute("ioctl_read_msr", nullptr, 0, nullptr, 0), kNtInvalidParameter);
}

// The rule: no file, or a folder, is Missing; zero bytes is Empty; more than 1 MiB is TooLarge;
// exactly 1 MiB is Usable, with every byte read.
TEST(PawnIoClient, ModuleFileRuleOnRealFiles) {
  const std::string folder = DriverFolder();
  CreateDirectoryA(folder.c_str(), nullptr);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadPawnIoModuleFile(folder + "absent.bin", bytes), tModuleFile::Missing);
  EXPECT_EQ(ReadPawnIoModuleFile(folder, bytes), tModuleFile::Missing);
  // The temporary stream creates the file empty and closes it.
  std::ofstream(folder + "empty.bin").close();
  EXPECT_EQ(ReadPawnIoModuleFile(folder + "empty.bin", bytes), tModuleFile::Empty);
  std::ofstream(folder + "large.bin", std::ios::binary) << std::string((1 << 20) + 1, 'x');
  EXPECT_EQ(ReadPawnIoModuleFile(folder + "large.bin", bytes), tModuleFile::TooLarge);
  std::ofstream(folder + "full.bin", std::ios::binary) << std::string(1 << 20, 'y');
  EXPECT_EQ(ReadPawnIoModuleFile(folder + "full.bin", bytes), tModuleFile::Usable);
  EXPECT_EQ(bytes.size(), size_t(1) << 20);
  EXPECT_EQ(bytes.back(), 'y');
}

TEST(PawnIoClient, PinRestoresTheThreadsAffinity) {
  // SetThreadAffinityMask returns the mask it replaced, so these two lines read the thread's mask
  // and put it back.
  const DWORD_PTR before = SetThreadAffinityMask(GetCurrentThread(), 1);
  SetThreadAffinityMask(GetCurrentThread(), before);
  {
    tProcessorPin pin(0);
    EXPECT_TRUE(pin.Pinned());
    // The mask replaced here is 1, so pinning to processor 0 set exactly that bit.
    const DWORD_PTR inside = SetThreadAffinityMask(GetCurrentThread(), 1);
    EXPECT_EQ(inside, DWORD_PTR(1));
  }
  // Getting before back shows that the pin's end restored the old mask, undoing the mask set
  // inside the scope.
  const DWORD_PTR after = SetThreadAffinityMask(GetCurrentThread(), before);
  EXPECT_EQ(after, before);
  // A negative processor, or one at or beyond the number of mask bits, is not pinned.
  EXPECT_FALSE(tProcessorPin(-1).Pinned());
  EXPECT_FALSE(tProcessorPin(sizeof(DWORD_PTR) * 8).Pinned());
}

TEST_F(PawnIoDriver, ReportsVersionInExactlyFourBytes) {
  WriteProfile(kIntelProfile);
  tPawnIoDevice device;
  uint32_t error = 0, version = 0;
  ASSERT_EQ(device.Open(error, version), tPawnIoOpen::Opened);
  EXPECT_EQ(version, 0x00020200u);
  version = 0;
  // Open already returned the version; ReadVersion asks for it again on the open handle.
  ASSERT_TRUE(device.ReadVersion(version));
  EXPECT_EQ(version, 0x00020200u);
  EXPECT_EQ(FormatPawnIoVersion(version), "2.2.0");

  // Any other output size is refused (checked with a handle of our own).
  tUniqueFileHandle raw(CreateFileA(kPawnIoDevicePath, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr));
  ASSERT_TRUE(raw);
  uint64_t wide = 0;
  DWORD written = 0;
  // An eight-byte output buffer is refused with ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(DeviceIoControl(raw.get(), kPawnIoVersionCode, nullptr, 0, &wide, sizeof wide,
                               &written, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

  // The profile can set the version the driver reports.
  tPawnIoDevice other = Open(kIntelProfile + std::string("pawnio.version=0x030104\n"));
  ASSERT_TRUE(other.ReadVersion(version));
  EXPECT_EQ(FormatPawnIoVersion(version), "3.1.4");
}

// Each module loads only on the processor its profile describes. Any other pairing, and
// Refused.bin, is refused with kNtNotSupported.
TEST_F(PawnIoDriver, LoadsTheModuleOfItsProcessorOnly) {
  struct tCase {
    const char* Profile;
    const char* Module;
    uint32_t Status;
  };
  const tCase cases[] = {
      {kIntelProfile, "IntelMSR.bin", kNtSuccess},
      {kZenProfile, "AMDFamily17.bin", kNtSuccess},
      {kFamily10Profile, "AMDFamily10.bin", kNtSuccess},
      {kK8Profile, "AMDFamily0F.bin", kNtSuccess},
      {kIntelProfile, "AMDFamily17.bin", kNtNotSupported},
      {kZenProfile, "IntelMSR.bin", kNtNotSupported},
      {kZenProfile, "AMDFamily10.bin", kNtNotSupported},
      {kK8Profile, "AMDFamily17.bin", kNtNotSupported},
      {kIntelProfile, "Refused.bin", kNtNotSupported},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Module);
    // A fresh handle for each case, since one handle holds one module.
    tPawnIoDevice device = Open(c.Profile);
    EXPECT_EQ(device.LoadModule(ModuleBytes(c.Module)), c.Status);
  }
  tPawnIoDevice device = Open(kIntelProfile);
  // Bytes that begin like an executable but are no module give kNtInvalidImageFormat.
  const std::string junk = "MZ not a test module";
  EXPECT_EQ(device.LoadModule(std::vector<uint8_t>(junk.begin(), junk.end())),
            kNtInvalidImageFormat);
}

TEST_F(PawnIoDriver, OneModulePerHandleAndNoCallsWithoutOne) {
  tPawnIoDevice device = Open(kIntelProfile);
  // Before a module is loaded, every call is refused with invalid parameter.
  ReadMsr(device, 0x19C, kNtInvalidParameter);
  ASSERT_EQ(device.LoadModule(ModuleBytes("IntelMSR.bin")), kNtSuccess);
  // A second load on the same handle is refused and leaves the first module working.
  EXPECT_EQ(device.LoadModule(ModuleBytes("IntelMSR.bin")), kNtAlreadyInitialized);
  EXPECT_EQ(ReadMsr(device, 0x19C), 0x883C0000u);
  // A second handle holds a module of its own.
  tPawnIoDevice second = Open(kIntelProfile, "IntelMSR.bin");
  EXPECT_EQ(ReadMsr(second, 0xCE), 0x2200u);
}

TEST_F(PawnIoDriver, IntelModuleReadsOnlyItsAllowedMsrsOnThePinnedProcessor) {
  tPawnIoDevice device = Open(kIntelProfile, "IntelMSR.bin");
  {
    // Module calls run on the processor the calling thread is pinned to; processor 0 sees the
    // plain msr.0x19C value.
    tProcessorPin pin(0);
    EXPECT_EQ(ReadMsr(device, 0x19C), 0x883C0000u);
  }
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  // Processor 1 sees the msr.0x19C.1 value; this is skipped on a machine with one processor.
  if (info.dwNumberOfProcessors > 1) {
    tProcessorPin pin(1);
    ASSERT_TRUE(pin.Pinned());
    EXPECT_EQ(ReadMsr(device, 0x19C), 0x883A0000u);
  }
  // These are refused by the module; the list includes the Zen copy of APERF.
  for (uint64_t refused : {0x1A0u, 0x309u, 0x30Au, 0x30Bu, 0x38Du, 0x38Fu, 0xC00000E8u})
    ReadMsr(device, refused, kNtAccessDenied);
  const uint64_t write[] = {0x38F, 7};
  EXPECT_EQ(device.Execute("ioctl_write_msr", write, 2, nullptr, 0), kNtAccessDenied);
  // ioctl_read_smn is no function of the Intel module and is expected to answer 0xC000007A.
  EXPECT_EQ(device.Execute("ioctl_read_smn", write, 1, nullptr, 0), 0xC000007Au);
}

TEST_F(PawnIoDriver, AperfOverMperfGivesTheEffectiveRatio) {
  tPawnIoDevice device = Open(kIntelProfile, "IntelMSR.bin");
  // Base 34 and effective 38 match the Intel profile's 0xCE value and its effective_ratio.
  ExpectEffectiveRatio(device, 0xE8, 0xE7, 34.0, 38.0);
}

TEST_F(PawnIoDriver, ZenModuleReadsSmnAndTheReadOnlyCounterCopies) {
  tPawnIoDevice device = Open(kZenProfile, "AMDFamily17.bin");
  uint64_t address = 0x59800, value = 0;
  ASSERT_EQ(device.Execute("ioctl_read_smn", &address, 1, &value, 1), kNtSuccess);
  EXPECT_EQ(value, 0x4A400000u);
  address = 0x59954;
  ASSERT_EQ(device.Execute("ioctl_read_smn", &address, 1, &value, 1), kNtSuccess);
  EXPECT_EQ(value, 0xA40u);
  // The Zen profile's base_ratio and effective_ratio, measured over the read-only copies; the
  // architectural APERF and 0x19C are refused.
  ExpectEffectiveRatio(device, 0xC00000E8, 0xC00000E7, 38.0, 45.0);
  ReadMsr(device, 0xE8, kNtAccessDenied);
  ReadMsr(device, 0x19C, kNtAccessDenied);

  // The module reads SMN only when the root complex 0:0.0 is AMD's.
  tPawnIoDevice intelRoot =
      Open(kZenProfile + std::string("pci.0x0.0x0=0x14508086\n"), "AMDFamily17.bin");
  address = 0x59800;
  EXPECT_EQ(intelRoot.Execute("ioctl_read_smn", &address, 1, &value, 1), kNtNotSupported);
  // A register the profile makes the driver refuse.
  tPawnIoDevice denied =
      Open(kZenProfile + std::string("pawnio.deny_smn=0x59800\n"), "AMDFamily17.bin");
  EXPECT_EQ(denied.Execute("ioctl_read_smn", &address, 1, &value, 1), kNtAccessDenied);
}

TEST_F(PawnIoDriver, Family10ModuleReadsOnlyItsMiscControlOffsets) {
  tPawnIoDevice device = Open(kFamily10Profile, "AMDFamily10.bin");
  struct tCase {
    uint64_t Node, Offset;
    uint32_t Status;
    uint64_t Value;
  };
  // Offsets 0xA4, 0x00 and 0xD4 of node 0 are read. 0x90 is in the profile but the module refuses
  // it. Node 1 has no device in the profile, so it is not supported, and node 8 is refused as
  // invalid.
  const tCase cases[] = {
      {0, 0xA4, kNtSuccess, 0x34A00000}, {0, 0x00, kNtSuccess, 0x12031022},
      {0, 0xD4, kNtSuccess, 0xC07},      {0, 0x90, kNtAccessDenied, 0},
      {1, 0xA4, kNtNotSupported, 0},     {8, 0xA4, kNtInvalidParameter, 0},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "node " << c.Node << " offset 0x" << std::hex << c.Offset);
    const uint64_t args[] = {c.Node, c.Offset};
    uint64_t value = 0;
    EXPECT_EQ(device.Execute("ioctl_read_miscctl", args, 2, &value, 1), c.Status);
    if (c.Status == kNtSuccess) {
      EXPECT_EQ(value, c.Value);
    }
  }
}

TEST_F(PawnIoDriver, K8ModuleSelectsTheCoreOfItsThermalTripRead) {
  tPawnIoDevice device = Open(kK8Profile, "AMDFamily0F.bin");
  for (uint64_t core : {0u, 1u}) {
    const uint64_t args[] = {0, core};
    uint64_t value = 0;
    ASSERT_EQ(device.Execute("ioctl_get_thermtrip", args, 2, &value, 1), kNtSuccess);
    // The profile's k8_sensor values, 100 for core 0 and 98 for core 1, come back in bits 16 to
    // 23.
    EXPECT_EQ(value >> 16 & 0xFF, core == 0 ? 100u : 98u);
  }
  const uint64_t badCore[] = {0, 2};
  uint64_t value = 0;
  // Core 2 is beyond the profile's two cores, so it is refused.
  EXPECT_EQ(device.Execute("ioctl_get_thermtrip", badCore, 2, &value, 1), kNtInvalidParameter);
}

TEST_F(PawnIoDriver, ProfileCanDenyTheOpenOrBreakIt) {
  WriteProfile(kIntelProfile + std::string("pawnio.deny_open=1\n"));
  tPawnIoDevice device;
  uint32_t error = 0, version = 0;
  // deny_open makes the open fail with ERROR_ACCESS_DENIED and leaves the device closed.
  EXPECT_EQ(device.Open(error, version), tPawnIoOpen::AccessDenied);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(device.IsOpen());

  WriteProfile("vendor=GenuineIntel\nbogus=1\n");
  EXPECT_EQ(device.Open(error, version), tPawnIoOpen::Failed);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_NE(Log().find("open status=0xC0000182 profile line 2: "), std::string::npos) << Log();
}

TEST_F(PawnIoDriver, LogsEveryCall) {
  {
    // The scope closes the handle, so the close line is in the log before the log is read.
    tPawnIoDevice device = Open(kIntelProfile, "IntelMSR.bin");
    tProcessorPin pin(0);
    ReadMsr(device, 0x19C);
    ReadMsr(device, 0x1A0, kNtAccessDenied);
  }
  const std::string log = Log();
  // The log grows across tests, so each line is only looked for. The leading newline and trailing
  // CR LF make each match a whole line.
  for (const char* line : {"\nopen status=0x0\r\n", "\nload IntelMSR status=0x0\r\n",
                           "\nexecute ioctl_read_msr args=0x19C cpu=0x0 status=0x0 results=0x883C0000\r\n",
                           "\nexecute ioctl_read_msr args=0x1A0 cpu=0x0 status=0xC0000022\r\n",
                           "\nclose IntelMSR\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
}

// The sampling engine over the PawnIO back end. The CPUID and TSC answers
// come from the WinRing0 stand-in loaded on the same profile (the engine's
// seam for its user-mode instructions), so the engine over PawnIO and the
// engine over the WinRing0 stand-in measure the same simulated processor.
namespace {

// Each file is copied straight beside the program, where the engine looks for its module.
const char* const kModuleFiles[] = {"IntelMSR.bin", "AMDFamily17.bin", "AMDFamily10.bin",
                                    "AMDFamily0F.bin"};

void PlaceModules() {
  for (const char* name : kModuleFiles)
    CopyFileA((ProgramFolder() + "pawnio-modules\\" + name).c_str(),
              (ProgramFolder() + name).c_str(), FALSE);
}

void RemoveModules() {
  for (const char* name : kModuleFiles) DeleteFileA((ProgramFolder() + name).c_str());
}

// Filled by tSimProcessor. It is global because SimCpuid and SimTsc are plain functions in
// kSimInstructions, so the library must be loaded before the engine uses them.
tDriverApi SimApi{};

bool SimCpuid(int32_t processor, uint32_t leaf, uint32_t regs[4]) {
  // CPUID runs on the pinned thread, so a processor that cannot be pinned fails.
  tProcessorPin pin(processor);
  return pin.Pinned() && SimApi.Cpuid(leaf, &regs[0], &regs[1], &regs[2], &regs[3]) != 0;
}

bool SimTsc(int32_t processor, uint64_t* value) {
  uint32_t low = 0, high = 0;
  // The affinity mask 1 << processor picks the processor whose TSC is read; the two halves join as
  // high:low.
  if (!SimApi.RdtscEx(&low, &high, uintptr_t(1) << processor)) return false;
  *value = uint64_t(high) << 32 | low;
  return true;
}

const tInstructionSource kSimInstructions = {&SimCpuid, &SimTsc};

// The WinRing0 stand-in on a profile (a built-in name or a file), loaded for
// the instructions while it lives.
class tSimProcessor {
 public:
  // The profile is set in the environment before the load. Ready is true only when the library
  // loaded, all three functions resolved and InitializeOls returned nonzero.
  explicit tSimProcessor(const std::string& profile) {
    SetEnvironmentVariableA("KES_WINRING0_PROFILE", profile.c_str());
    Library.reset(LoadLibraryA("WinRing0.dll"));
    if (!Library || !ResolveProc(Library.get(), "Cpuid", SimApi.Cpuid) ||
        !ResolveProc(Library.get(), "RdtscEx", SimApi.RdtscEx) ||
        !ResolveProc(Library.get(), "InitializeOls", SimApi.InitializeOls))
      return;
    Ready = SimApi.InitializeOls() != 0;
  }
  bool Ready = false;

 private:
  tUniqueModule Library;
};

// Guarded by a mutex so that the engine can add notices while the test takes them.
std::mutex NoticesLock;
std::vector<std::string> Notices;

void CollectNotice(const char* line) {
  std::lock_guard<std::mutex> lock(NoticesLock);
  Notices.push_back(line);
}

// Swaps the list out, so each call returns only the notices since the call before.
std::vector<std::string> TakeNotices() {
  std::lock_guard<std::mutex> lock(NoticesLock);
  std::vector<std::string> taken;
  taken.swap(Notices);
  return taken;
}

// There is no WinRing0 library, so the engine falls to PawnIO, and its notices go to
// CollectNotice.
std::unique_ptr<tCPUThread> StartOverPawnIo() {
  return std::make_unique<tCPUThread>(std::make_unique<tEngineDriver>(nullptr, &kSimInstructions),
                                      nullptr, &CollectNotice);
}

// Waits until the engine has run its first pass, then about `more` passes.
void WaitForPasses(const tCPUThread& engine, int more) {
  // Waits up to 10 s for the first pass, shown by a nonzero CPU clock, then about one second more
  // per pass plus 300 ms.
  for (int i = 0; i < 1000 && engine.CpuClock == 0.0; ++i) Sleep(10);
  Sleep(1000 * more + 300);
}

// Clocks within 1 %: each engine measures them against real time in its own
// pass, which a busy machine may stretch.
bool Near(double pawnIo, double winRing0) {
  // For example, 3420 against 3400 differs by 20, within the allowed 34; a zero reference allows
  // an absolute 0.01.
  return std::fabs(pawnIo - winRing0) <= 0.01 * (winRing0 > 0 ? winRing0 : 1.0);
}

bool ClocksAgree(const tCPUThread& a, const tCPUThread& b) {
  return Near(a.TscClock, b.TscClock) && Near(a.CpuClock, b.CpuClock) &&
         Near(a.BusClock, b.BusClock);
}

class PawnIoEngine : public PawnIoDriver {
 protected:
  // The modules are placed beside the program for the engine, and notices left by earlier tests
  // are dropped.
  void SetUp() override {
    PawnIoDriver::SetUp();
    PlaceModules();
    TakeNotices();
  }
  void TearDown() override { RemoveModules(); }
};

}  // namespace

TEST_F(PawnIoEngine, ReadsTheSameValuesAsThroughWinRing0) {
  struct tCase {
    const char* Profile;
    const char* Line;
    int Processors;  // simulated ones; the engine covers those this machine has
  };
  const tCase cases[] = {
      {"haswell", "Driver: PawnIO 2.2.0, module IntelMSR", 4},
      {"alderlake", "Driver: PawnIO 2.2.0, module IntelMSR", 24},
      {"zen4", "Driver: PawnIO 2.2.0, module AMDFamily17", 32},
      {"amd10h", "Driver: PawnIO 2.2.0, module AMDFamily10", 4},
      {"k8", "Driver: PawnIO 2.2.0, module AMDFamily0F", 2},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Profile);
    // base= makes the driver use the same built-in profile that the WinRing0 library loads.
    WriteProfile(std::string("base=") + c.Profile + "\n");
    tSimProcessor sim(c.Profile);
    ASSERT_TRUE(sim.Ready);
    auto winRing0 = std::make_unique<tCPUThread>("WinRing0.dll", nullptr);
    auto pawnIo = StartOverPawnIo();
    ASSERT_EQ(winRing0->GetBackEnd(), tDriverBackEnd::WinRing0);
    ASSERT_EQ(pawnIo->GetBackEnd(), tDriverBackEnd::PawnIo) << pawnIo->GetDriverLine();
    EXPECT_EQ(pawnIo->GetDriverLine(), c.Line);
    ASSERT_TRUE(pawnIo->IsRunning());
    WaitForPasses(*pawnIo, 2);
    // Allows up to ten more seconds for the clocks to settle before they are compared.
    for (int i = 0; i < 10 && !ClocksAgree(*pawnIo, *winRing0); ++i) Sleep(1000);

    EXPECT_EQ(pawnIo->GetModelName(), winRing0->GetModelName());
    EXPECT_EQ(pawnIo->Signature, winRing0->Signature);
    EXPECT_EQ(pawnIo->GetGeneration(), winRing0->GetGeneration());
    EXPECT_EQ(pawnIo->TjMax, winRing0->TjMax);
    EXPECT_EQ(pawnIo->BaseMultiplier, winRing0->BaseMultiplier);
    EXPECT_EQ(pawnIo->Multiplier, winRing0->Multiplier);
    EXPECT_TRUE(ClocksAgree(*pawnIo, *winRing0))
        << "TSC " << pawnIo->TscClock << " / " << winRing0->TscClock << ", CPU "
        << pawnIo->CpuClock << " / " << winRing0->CpuClock << ", bus " << pawnIo->BusClock
        << " / " << winRing0->BusClock;
    EXPECT_GT(pawnIo->CpuClock, 0.0);
    // Temperatures are compared only for processors that are both simulated and present.
    const int covered = std::min<int>(pawnIo->ProcessorCount, c.Processors);
    for (int p = 0; p < covered; ++p)
      EXPECT_EQ(pawnIo->GetTemperature(p), winRing0->GetTemperature(p)) << "processor " << p;
    // The registers the modules never offer are not asked for, nor reported.
    EXPECT_EQ(TakeNotices(), std::vector<std::string>());
  }
}

TEST_F(PawnIoEngine, RefusedRegisterGivesNoReadingAndOneNotice) {
  // Refusing 0x19C leaves no temperature for any processor, while TjMax and the multiplier still
  // come from other registers.
  WriteProfile("base=haswell\npawnio.deny_msr=0x19C\n");
  tSimProcessor sim("haswell");
  ASSERT_TRUE(sim.Ready);
  auto engine = StartOverPawnIo();
  ASSERT_TRUE(engine->IsRunning()) << engine->GetDriverLine();
  WaitForPasses(*engine, 2);
  for (int p = 0; p < engine->ProcessorCount; ++p) EXPECT_EQ(engine->GetTemperature(p), 0.0);
  EXPECT_EQ(engine->TjMax, 100.0);
  EXPECT_EQ(engine->Multiplier, 38.0);  // APERF/MPERF above the base ratio
  // Only one notice in all, although every pass on every processor asks for 0x19C.
  EXPECT_EQ(TakeNotices(), std::vector<std::string>{
                               "PawnIO: ioctl_read_msr 0x19C refused (status 0xC0000022)"});
}

TEST_F(PawnIoEngine, ChoosesWinRing0FirstThenPawnIoThenNone) {
  struct tCase {
    const char* WinRing0Profile;  // null: no library
    const char* IntelModule;      // the test module placed as IntelMSR.bin; null: none
    tDriverBackEnd BackEnd;
    const char* Line;
  };
  // fail_initialize makes the WinRing0 library fail its start, so the choice passes on to PawnIO.
  const std::string broken = TempDir() + "broken.profile";
  std::ofstream(broken) << "base=haswell\nfail_initialize=1\n";
  const tCase cases[] = {
      {"haswell", "IntelMSR.bin", tDriverBackEnd::WinRing0, "Driver: WinRing0.dll"},
      {broken.c_str(), "IntelMSR.bin", tDriverBackEnd::PawnIo, "Driver: PawnIO 2.2.0, module IntelMSR"},
      {nullptr, "IntelMSR.bin", tDriverBackEnd::PawnIo, "Driver: PawnIO 2.2.0, module IntelMSR"},
      {nullptr, "Refused.bin", tDriverBackEnd::None,
       "PawnIO: module IntelMSR.bin refused by the driver (status 0xC00000BB)"},
      {nullptr, nullptr, tDriverBackEnd::None,
       "PawnIO: module IntelMSR.bin not found beside the program"},
  };
  WriteProfile("base=haswell\n");
  tSimProcessor sim("haswell");
  ASSERT_TRUE(sim.Ready);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.Line);
    if (c.IntelModule)
      CopyFileA((ProgramFolder() + "pawnio-modules\\" + c.IntelModule).c_str(),
                (ProgramFolder() + "IntelMSR.bin").c_str(), FALSE);
    else
      RemoveModules();
    if (c.WinRing0Profile) SetEnvironmentVariableA("KES_WINRING0_PROFILE", c.WinRing0Profile);
    // The log grows across tests, so opens are counted from this point.
    const size_t opensBefore = Count(Log(), "\nopen ");
    {
      // A library already loaded keeps its profile: load a copy under another name.
      std::string library;
      if (c.WinRing0Profile) {
        // A name per case index, so each case loads a fresh copy that reads its own profile.
        library = TempDir() + "WinRing0-" + std::to_string(&c - cases) + ".dll";
        CopyFileA((ProgramFolder() + "WinRing0.dll").c_str(), library.c_str(), FALSE);
      }
      tEngineDriver driver(c.WinRing0Profile ? library.c_str() : nullptr, &kSimInstructions);
      EXPECT_EQ(driver.GetBackEnd(), c.BackEnd);
      EXPECT_EQ(driver.GetLogLine(), c.Line);
    }
    // With a working WinRing0 nothing of PawnIO is touched.
    const size_t opens = Count(Log(), "\nopen ") - opensBefore;
    // With a working WinRing0 the driver is never opened. In every other case it is opened once,
    // even when the module is refused or missing.
    EXPECT_EQ(opens, c.BackEnd == tDriverBackEnd::WinRing0 ? 0u : 1u);
  }
}
