/*
 * Holds the shell's platform-free rules: hashing and matching argument and adapter texts, reading
 * the link stamp out of a PE header, building the texts the shell shows, and turning a service
 * block or sampler second into the processor snapshot. ApplyServiceReading and ApplySamplerReading
 * both fill tCPUData. The service path also routes TjMax through UpdateCpuAlarm, which keeps the
 * first usable TjMax in the readings so later calls with 0 still yield a threshold.
 */
#include "applet/shell/ShellRules.h"

#include <cmath>
#include <cstring>

#include "common/Text.h"
#include "common/Fnv1a.h"

namespace {

// Little-endian regardless of host order or alignment: bytes 01 02 03 04 give 0x04030201.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The hashes the shell dispatches on.
constexpr uint32_t kDashUninstallHash = 0xED44C91Au;   // "-UNINSTALL"
constexpr uint32_t kSlashUninstallHash = 0xC9629958u;  // "/UNINSTALL"
constexpr uint32_t kNviHash = 0x54B56624u;             // "NVI"
constexpr uint32_t kAtiHash = 0x529C2493u;             // "ATI"
constexpr uint32_t kAmdHash = 0x7363FFF5u;             // "AMD"
constexpr uint32_t kRadHash = 0x93D93E88u;             // "RAD"
constexpr uint32_t kIntHash = 0xD8C3957Eu;             // "INT"
// A constant that drifts from its text fails the build rather than silently never matching.
static_assert(Fnv1a("-UNINSTALL") == kDashUninstallHash, "stop switch hash");
static_assert(Fnv1a("/UNINSTALL") == kSlashUninstallHash, "stop switch hash");
static_assert(Fnv1a("NVI") == kNviHash && Fnv1a("ATI") == kAtiHash && Fnv1a("AMD") == kAmdHash &&
                  Fnv1a("RAD") == kRadHash && Fnv1a("INT") == kIntHash,
              "adapter hashes");

// The header offset must lie in 64..3848, and at least 512 bytes must be given before anything is
// read.
constexpr size_t kMinimumHeaderBytes = 512;
constexpr uint32_t kFirstHeaderOffset = 64;
constexpr uint32_t kLastHeaderOffset = 3848;
constexpr uint32_t kPeSignature = 0x00004550u;  // "PE\0\0"
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ull;
constexpr size_t kTrayTipLength = 63;

}  // namespace

uint32_t HashText(const std::string& text) { return Fnv1a(text.data(), text.size()); }

// Upper-casing first makes "-uninstall" and "/Uninstall" match too.
bool IsStopSwitch(const std::string& firstArgument) {
  const uint32_t hash = HashText(UpperText(firstArgument));
  return hash == kDashUninstallHash || hash == kSlashUninstallHash;
}

tRunningCopy RunningCopyFromOpen(bool opened, uint32_t lastError) {
  // The numeric value of ERROR_FILE_NOT_FOUND; any other nonzero error means a copy exists but
  // could not be opened.
  constexpr uint32_t kFileNotFound = 2;
  if (opened) return kRunningCopyOpened;
  return lastError == kFileNotFound ? kNoRunningCopy : kRunningCopyUnreachable;
}

tAdapterKind AdapterKindFromName(const std::string& deviceString) {
  // substr takes the whole text when it is shorter than three characters; "Radeon X" hashes "RAD"
  // and gives kAdapterAti.
  switch (HashText(UpperText(deviceString.substr(0, 3)))) {
    case kNviHash:
      return kAdapterNvidia;
    case kAtiHash:
    case kAmdHash:
    case kRadHash:
      return kAdapterAti;
    case kIntHash:
      return kAdapterIntel;
    default:
      return kAdapterNone;
  }
}

std::string MissingIniText(const std::string& iniPath) {
  std::string text = "Error, " + iniPath;
  // Pads the path to 30 columns: a 12-character path gets 18 spaces, one of 30 or more gets none.
  if (iniPath.size() < 30) text.append(30 - iniPath.size(), ' ');
  return text + "\n\r\r";
}

std::string TrayTipText(const std::string& title, const std::string& buildDate,
                        const std::string& buildTime) {
  std::string text = title + "\rBuild: " + buildDate + "-" + buildTime;
  // Cuts to 63 characters regardless of where the build part falls.
  if (text.size() > kTrayTipLength) text.resize(kTrayTipLength);
  return text;
}

bool LinkStampFromHeader(const uint8_t* bytes, size_t length, uint32_t& stamp) {
  if (bytes == nullptr || length < kMinimumHeaderBytes) return false;
  if (bytes[0] != 'M' || bytes[1] != 'Z') return false;
  // The DOS header keeps the PE header's offset at byte 60.
  const uint32_t offset = Read32(bytes + 60);
  if (offset < kFirstHeaderOffset || offset > kLastHeaderOffset) return false;
  // A short file may end before the PE header its DOS header points at.
  if (static_cast<size_t>(offset) + 12 > length) return false;
  if (Read32(bytes + offset) != kPeSignature) return false;
  // For offset 128, the signature is read from 128..131 and the stamp from 136..139, so the
  // earlier check needs offset + 12 = 140 bytes.
  stamp = Read32(bytes + offset + 8);
  return true;
}

// Stamp 0 gives the epoch constant itself; each second adds 10,000,000. Even 0xFFFFFFFF seconds
// stays far below 2^64.
uint64_t LinkStampToFileTime(uint32_t stamp) {
  // Unsigned all the way: stamps from 2038 on are later dates, not earlier ones.
  return static_cast<uint64_t>(stamp) * kFileTimeUnitsPerSecond + kUnixEpochAsFileTime;
}

bool ReplaceDevicePrefix(std::string& path, const std::string& device, char driveLetter) {
  if (device.empty() || path.size() < device.size()) return false;
  if (!EqualNoCase(path.substr(0, device.size()), device)) return false;
  // Keeps the rest of the path: "\Device\HarddiskVolume1\a.exe" with device
  // "\Device\HarddiskVolume1" and 'c' becomes "C:\a.exe".
  path.replace(0, device.size(), std::string(1, UpperChar(driveLetter)) + ":");
  return true;
}

std::string CopyDataText(const void* data, size_t cbData) {
  if (data == nullptr || cbData == 0) return std::string();
  const char* text = static_cast<const char*>(data);
  const void* nul = std::memchr(text, '\0', cbData);
  // Five bytes "ab\0cd" give "ab"; no NUL means all cbData bytes are taken.
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - text) : cbData;
  return std::string(text, length);
}

int32_t CpuAlarmThreshold(int32_t configured, int32_t tjMax, bool fahrenheit) {
  if (configured >= 0) return configured;
  if (tjMax <= 0) return configured;
  // Widened so an extreme negative setting cannot overflow. With configured -20 and TjMax 100 this
  // gives 80 C, or its rounded Fahrenheit value; with -120 it gives -20, so 0 is returned.
  const int64_t celsius = static_cast<int64_t>(tjMax) + configured;
  if (celsius < 1) return 0;
  return static_cast<int32_t>(fahrenheit ? std::lround(ToDisplayUnit(static_cast<double>(celsius), true))
                                         : celsius);
}

void UpdateCpuAlarm(const tLcdSettings& settings, tLcdReadings& readings, double tjMax) {
  // Records only while no TjMax is held and the value is plausible: 99.6 becomes 100, while 0 from
  // a gathering changes nothing.
  if (readings.CpuAlarmTjMax <= 0 && tjMax >= 0.5 && tjMax < 1000.0)
    readings.CpuAlarmTjMax = static_cast<int32_t>(std::lround(tjMax));
  readings.CpuAlarm = CpuAlarmThreshold(settings.CpuAlarmSetting, readings.CpuAlarmTjMax, settings.Fahrenheit);
}

void ApplyServiceReading(const tBlockReading& reading, const tLcdSettings& settings, tLcdReadings& readings,
                         std::string& serviceText) {
  const bool fahrenheit = settings.Fahrenheit;
  tCPUData& cpu = readings.Cpu;
  cpu.Frequency = reading.CpuClock;
  for (size_t i = 0; i < cpu.Temperatures.size(); ++i) {
    // The block has 16 slots; processors past them have no reading.
    cpu.Temperatures[i] =
        i < static_cast<size_t>(kHardwareBlockSlots) ? ToDisplayUnit(reading.Temperatures[i], fahrenheit) : 0.0;
  }
  // Without a bus clock, BusClock keeps its earlier value and RealClock falls back to the
  // time-stamp-counter clock.
  if (reading.HasBusClock) {
    cpu.RealClock = reading.MultiplierClock;
    cpu.BusClock = reading.BusClock;
  } else {
    cpu.RealClock = reading.TscClock;
  }
  UpdateCpuAlarm(settings, readings, reading.TjMax);
  cpu.Signature = reading.Signature;
  FormatServiceVersion(reading.VersionMS, reading.VersionLS, serviceText);
}

void ApplySamplerReading(const tBlockReadings& reading, uint32_t signature, bool fahrenheit,
                         tCPUData& cpu) {
  cpu.Frequency = reading.CpuClock;
  if (IsMultiplierGeneration(reading.Generation)) {
    cpu.BusClock = reading.BusClock;
    cpu.RealClock = reading.Multiplier * reading.BusClock;
  } else {
    cpu.RealClock = reading.TscClock;
  }
  cpu.Signature = signature;
  // A negative processor count counts as 0, so every temperature becomes 0.
  const size_t count = reading.ProcessorCount > 0 ? static_cast<size_t>(reading.ProcessorCount) : 0;
  for (size_t i = 0; i < cpu.Temperatures.size(); ++i)
    cpu.Temperatures[i] = i < count ? ToDisplayUnit(reading.Temperatures[i], fahrenheit) : 0.0;
}

std::string CaptureFileName(const std::string& folder, const std::string& date,
                            const std::string& time) {
  // No separator is inserted, so folder must already end with one.
  return folder + date + "-" + time + ".bmp";
}
