/*
 * Turns the LCD layout's INI values into element records and renderer settings. Every value is
 * read through TIniSource, and a missing or unparsable key falls back to a default instead of
 * failing. ReadLayout is the entry point. It reads the fixed items of Common, Memory, Processor
 * and Network, then sizes the per-processor and per-adapter arrays and fills each entry from
 * indexed keys. Along the way, ReadTextItem pulls in the settings tied to particular keys through
 * LoadItemSettings. The number parsers are strict: the whole trimmed text must be the number, and
 * integers must fit 32 bits.
 */
#include "applet/lcd/Layout.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "common/Text.h"
#include "common/Fnv1a.h"

namespace {

// v + d kept within 32 bits: a coordinate at the limit stays there (and off
// the display) instead of overflowing.
int32_t MoveCoordinate(int32_t v, int32_t d) {
  // The sum is formed in 64 bits and then saturated: INT32_MAX plus 1 stays INT32_MAX.
  const int64_t moved = static_cast<int64_t>(v) + d;
  return moved > INT32_MAX ? INT32_MAX : moved < INT32_MIN ? INT32_MIN : static_cast<int32_t>(moved);
}

// Digits in the given base after an optional sign; false on anything else or
// when the value leaves the 32-bit range.
bool ParseDigits(const std::string& t, size_t pos, bool negative, int base, int32_t& value) {
  // With no digits at all, as in "", "-" or "0x", the parse fails.
  if (pos >= t.size()) return false;
  int64_t v = 0;
  for (; pos < t.size(); ++pos) {
    char c = t[pos];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && LowerChar(c) >= 'a' && LowerChar(c) <= 'f')
      d = LowerChar(c) - 'a' + 10;
    else
      return false;
    v = v * base + d;
    // 2^31 is the largest magnitude an int32 can hold (for -2147483648). Stopping once v passes it
    // also keeps long digit strings from overflowing v.
    if (v > 0x80000000LL) return false;
  }
  if (negative) v = -v;
  // "-2147483648" passes here, while "2147483648" fails.
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseSigned(const std::string& text, bool allowHex, int32_t& value) {
  // Blanks are trimmed before the sign, so " -12 " reads as -12.
  std::string t = Trim(text, kBlanks);
  size_t pos = 0;
  bool negative = false;
  if (pos < t.size() && (t[pos] == '+' || t[pos] == '-')) {
    negative = t[pos] == '-';
    ++pos;
  }
  // The "0x" prefix comes after the sign and may be in either case, so "-0X10" gives -16.
  if (allowHex && t.size() > pos + 1 && t[pos] == '0' && LowerChar(t[pos + 1]) == 'x')
    return ParseDigits(t, pos + 2, negative, 16, value);
  return ParseDigits(t, pos, negative, 10, value);
}

std::string ReadOr(const TIniSource& ini, const std::string& section, const std::string& key,
                   const char* fallback) {
  std::string value;
  // Only an absent key gives the fallback; a key that is present but empty yields the empty text.
  if (!ini.ReadKey(section, key, value)) return fallback;
  return value;
}

int32_t ReadInteger(const TIniSource& ini, const std::string& section, const std::string& key,
                    int32_t fallback, bool allowHex = false) {
  std::string text;
  int32_t v;
  // A key that is present but not a number also gives the fallback.
  if (ini.ReadKey(section, key, text) && ParseSigned(text, allowHex, v)) return v;
  return fallback;
}

bool ReadTruth(const TIniSource& ini, const std::string& section, const std::string& key) {
  // An absent key reads as "0", which is false.
  return ParseTruth(ReadOr(ini, section, key, "0"));
}

}  // namespace

std::string IndexedKey(const std::string& key, int index) {
  if (index < 0) return key;
  char suffix[16];
  // The precision pads the index to at least two digits; the index is non-negative here, so the
  // buffer holds any int's digits.
  std::snprintf(suffix, sizeof suffix, ".%.02d", index);
  return key + suffix;
}

bool ParseInteger(const std::string& text, int32_t& value) { return ParseSigned(text, false, value); }

bool ParseFraction(const std::string& text, double& value) {
  std::string t = Trim(text, kBlanks);
  // Only a sign, digits, one "." and an exponent: strtod alone would also take
  // "inf", "nan" and hex forms.
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
  }
  // At least one digit must stand on either side of the point: ".5" and "5." pass, while "."
  // fails.
  if (digits == 0) return false;
  if (i < t.size() && LowerChar(t[i]) == 'e') {
    size_t j = i + 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
    size_t expDigits = 0;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j, ++expDigits;
    // An "e" must be followed by exponent digits, so "1e" and "1e+" fail.
    if (expDigits == 0) return false;
    i = j;
  }
  // Any trailing text fails the parse, so "2,5" stops at the comma.
  if (i != t.size()) return false;
  // strtod follows the C locale here, whose separator is "." whatever the
  // user's settings.
  errno = 0;
  double v = std::strtod(t.c_str(), nullptr);
  // ERANGE with a result beyond ±1 is an overflow and is rejected. ERANGE with a tiny result is an
  // underflow, and the small value strtod returns, as for "1e-400", is kept.
  if (errno == ERANGE && (v > 1.0 || v < -1.0)) return false;
  value = v;
  return true;
}

bool ParseTruth(const std::string& text) {
  std::string t = Trim(text, kBlanks);
  // "TRUE" and "False" are matched in any case; "2" and "0.5" are true, "0.0" and "yes" are false.
  if (EqualNoCase(t, "true")) return true;
  if (EqualNoCase(t, "false")) return false;
  double v;
  if (ParseFraction(t, v)) return v != 0.0;
  return false;
}

void ParsePair(const std::string& text, int32_t missing, int32_t& first, int32_t& second) {
  // Both values start as `missing`, so each failed half leaves its own value at that.
  first = second = missing;
  size_t comma = text.find(',');
  int32_t v;
  // When there is no comma, substr(0, npos) is the whole text.
  if (ParseInteger(text.substr(0, comma), v)) first = v;
  if (comma != std::string::npos && ParseInteger(text.substr(comma + 1), v)) second = v;
}

int32_t FontIdFromName(const std::string& name) {
  // The name list is built once, on the first call. Its order is kFontNames', which the font ids
  // index.
  static const std::vector<std::string> names(std::begin(kFontNames), std::end(kFontNames));
  return IndexOfText(Trim(name, kBlanks), names);
}

double Clamp(double value, double minimum, double maximum) {
  // Maximum is tested first, so when minimum exceeds maximum, large values still give maximum.
  if (value > maximum) return maximum;
  if (value < minimum) return minimum;
  return value;
}

double ReadIniFloat(const TIniSource& ini, const std::string& section, const std::string& key) {
  std::string text;
  double value = 1.0;
  // Absence and bad text both give 1.0, which is also the lower bound ReadLayout clamps to.
  if (!ini.ReadKey(section, key, text) || !ParseFraction(text, value)) return 1.0;
  return value;
}

void LoadItemSettings(const TIniSource& ini, const std::string& section, const std::string& key,
                      tLcdSettings& s) {
  // The hash only picks the case. Each case then compares the key exactly, because a different key
  // may share a case's hash.
  switch (Fnv1a(key.data(), key.size())) {
    case Fnv1a("Date"):
      if (key != "Date") break;
      s.DateFormat = ReadOr(ini, section, "DateStr", "dd.mm.yy");
      // LCorePath always comes from Common, whatever section holds the date.
      s.LCorePath = ReadOr(ini, "Common", "LCore", kLCoreName);
      break;
    case Fnv1a("Clock"):
      if (key != "Clock") break;
      s.TimeFormat = ReadOr(ini, section, "TimeStr", "hh:nn:ss");
      s.DoInvert = ReadTruth(ini, section, "DoInvert");
      s.Fahrenheit = ReadTruth(ini, section, "Fahrenheit");
      s.HideTrayIcon = ReadTruth(ini, section, "HideTrayIcon");
      // The alarm thresholds come from their own sections and accept hexadecimal; absent or bad
      // text gives 0.
      s.CpuAlarmSetting = ReadInteger(ini, "Processor", "Alarm", 0, true);
      s.NvAlarm = ReadInteger(ini, "nVidia", "Alarm", 0, true);
      s.AtiAlarm = ReadInteger(ini, "ATi", "Alarm", 0, true);
      break;
    case Fnv1a("UpStream"):
    case Fnv1a("DnStream"):
      if (key != "UpStream" && key != "DnStream") break;
      s.NetworkIndex = ReadInteger(ini, section, "Index", 0);
      break;
    default:
      break;
  }
}

void ReadTextItem(const TIniSource& ini, tTextItem& item, const std::string& section,
                  const std::string& key, int index, tLcdSettings* settings) {
  // Settings load before the item is reset and even when its position is missing, so they don't
  // depend on the item being shown.
  if (settings != nullptr) LoadItemSettings(ini, section, key, *settings);
  // The reset leaves the item hidden, so an absent or half-given position returns with Visible
  // false.
  item = tTextItem{};
  int32_t x, y;
  ParsePair(ReadOr(ini, section, IndexedKey(key, index), ""), kMissingCoordinate, x, y);
  // 255 marks a missing coordinate, so a configured 255 on either axis also hides the item.
  if (x == kMissingCoordinate || y == kMissingCoordinate) return;
  item.Visible = true;
  // Text is drawn ending just left of X, so configured column 100 is stored as 101.
  item.X = MoveCoordinate(x, 1);
  item.Y = y;
  // The font key carries the index after ".Font": "Usage" with index 3 reads "Usage.Font.03".
  item.Font = FontIdFromName(ReadOr(ini, section, IndexedKey(key + ".Font", index), ""));
  // Font id 2 (5x6) is drawn one row higher than configured.
  if (item.Font == 2) item.Y = MoveCoordinate(y, -1);
}

void ReadBarItem(const TIniSource& ini, tBarItem& item, const std::string& section,
                 const std::string& key, int index) {
  item = tBarItem{};
  int32_t x, y;
  // The bar's keys add ".Position", ".Size" and ".Style" before the index, as in
  // "Usage.BarGraph.Position.03".
  ParsePair(ReadOr(ini, section, IndexedKey(key + ".Position", index), ""), kMissingCoordinate, x, y);
  if (x == kMissingCoordinate || y == kMissingCoordinate) return;
  item.Visible = true;
  item.X = x;
  item.Y = y;
  // Without a Size key, length and thickness are 0, and DrawBar then draws nothing.
  ParsePair(ReadOr(ini, section, IndexedKey(key + ".Size", index), ""), 0, item.Length, item.Thickness);
  item.Style = ReadInteger(ini, section, IndexedKey(key + ".Style", index), 0);
}

namespace {

// One adapter's group from its maker's section; only the NVIDIA section has
// the video-memory and fan-revolution elements.
void ReadGpuItems(const TIniSource& ini, tGpuItems& g, const std::string& s, int a, bool nvidia) {
  // The reset keeps VRam, VRamBar and FanRPM hidden for the ATI group, which never reads them.
  g = tGpuItems{};
  ReadTextItem(ini, g.Usage, s, "Usage", a);
  ReadBarItem(ini, g.UsageBar, s, "Usage.BarGraph", a);
  if (nvidia) {
    ReadTextItem(ini, g.VRam, s, "VRam", a);
    ReadBarItem(ini, g.VRamBar, s, "VRam.BarGraph", a);
  }
  ReadTextItem(ini, g.FanSpeed, s, "FanSpeed", a);
  ReadBarItem(ini, g.FanSpeedBar, s, "FanSpeed.BarGraph", a);
  if (nvidia) ReadTextItem(ini, g.FanRPM, s, "FanRPM", a);
  ReadTextItem(ini, g.CoreClock, s, "CoreClock", a);
  ReadTextItem(ini, g.MemClock, s, "MemClock", a);
  ReadTextItem(ini, g.Temperature, s, "Temperature", a);
}

}  // namespace

void ReadNvItems(const TIniSource& ini, tGpuItems& g, int a) { ReadGpuItems(ini, g, "NVidia", a, true); }

void ReadAtiItems(const TIniSource& ini, tGpuItems& g, int a) { ReadGpuItems(ini, g, "ATi", a, false); }

void ReadLayout(const TIniSource& ini, int processorCount, tAdapterKind kind, int nvAdapters,
                int atiAdapters, tLcdLayout& L, tLcdSettings& settings) {
  // Negative counts become zero because assign takes an unsigned count, where a negative one would
  // turn huge.
  if (processorCount < 0) processorCount = 0;
  if (nvAdapters < 0) nvAdapters = 0;
  if (atiAdapters < 0) atiAdapters = 0;
  // Only the Date and Clock keys load settings here; Week's key matches no case of
  // LoadItemSettings.
  ReadTextItem(ini, L.DateItem, "Common", "Date", kNoIndex, &settings);
  ReadTextItem(ini, L.WeekItem, "Common", "Week", kNoIndex, &settings);
  ReadTextItem(ini, L.ClockItem, "Common", "Clock", kNoIndex, &settings);
  ReadTextItem(ini, L.MemoryItem, "Memory", "Usage", kNoIndex, &settings);
  ReadBarItem(ini, L.MemoryBar, "Memory", "Usage.BarGraph", kNoIndex);
  ReadTextItem(ini, L.CpuUsageItem, "Processor", "Usage", kNoIndex, &settings);
  ReadBarItem(ini, L.CpuUsageBar, "Processor", "Usage.BarGraph", kNoIndex);
  ReadTextItem(ini, L.CpuAverageItem, "Processor", "Temperature.Average", kNoIndex, &settings);
  ReadTextItem(ini, L.UpStreamItem, "Network", "UpStream", kNoIndex, &settings);
  ReadTextItem(ini, L.DnStreamItem, "Network", "DnStream", kNoIndex, &settings);
  tCpuItems& c = L.CpuItems;
  // assign replaces earlier contents, so reading again into the same layout resizes the arrays to
  // the current count.
  c.UsageItems.assign(processorCount, tTextItem{});
  c.UsageBars.assign(processorCount, tBarItem{});
  c.TemperatureItems.assign(processorCount, tTextItem{});
  // Each processor's keys share the base key of the overall item: "Usage" for the total,
  // "Usage.00" and onward for each processor.
  for (int i = 0; i < processorCount; ++i) ReadTextItem(ini, c.UsageItems[i], "Processor", "Usage", i);
  for (int i = 0; i < processorCount; ++i) ReadBarItem(ini, c.UsageBars[i], "Processor", "Usage.BarGraph", i);
  for (int i = 0; i < processorCount; ++i)
    ReadTextItem(ini, c.TemperatureItems[i], "Processor", "Temperature", i);
  ReadTextItem(ini, c.Frequency, "Processor", "Frequency", kNoIndex);
  // Resetting first leaves the Intel item hidden for any other adapter kind, even in a reused
  // layout.
  L.IntelItem = tTextItem{};
  if (kind == kAdapterIntel) ReadTextItem(ini, L.IntelItem, "Intel", "Temperature", kNoIndex);
  L.NvItems.assign(nvAdapters, tGpuItems{});
  for (int a = 0; a < nvAdapters; ++a) ReadNvItems(ini, L.NvItems[a], a);
  L.AtiItems.assign(atiAdapters, tGpuItems{});
  for (int a = 0; a < atiAdapters; ++a) ReadAtiItems(ini, L.AtiItems[a], a);
  // The factors are only changed when adapters of that maker exist, and they are clamped to 1..4:
  // 0.5 becomes 1.0, and 8 becomes 4.0.
  if (nvAdapters > 0) settings.NvMemClockFactor = Clamp(ReadIniFloat(ini, "NVidia", "MemClock.Multiplier"), 1.0, 4.0);
  if (atiAdapters > 0) settings.AtiMemClockFactor = Clamp(ReadIniFloat(ini, "ATi", "MemClock.Multiplier"), 1.0, 4.0);
}
