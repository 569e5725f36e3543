/*
 * Builds the text lines the service writes: a dated log line, a printf-style formatter, the
 * version, model, clock and TjMax lines, and the list of paths tried for the driver library. The
 * whole-number figures go through RoundHalfEven from the hardware block, so they round the same
 * way as the shared record.
 */
#include "service/ServiceMessages.h"

#include <cstdarg>
#include <cstdio>

#include "common/Temperature.h"
#include "service/HardwareBlock.h"

std::string ComposeLogLine(const std::string& date, const std::string& time, bool midnight,
                           const std::string& message) {
  std::string line = date;
  // At midnight the time is left out, giving "date - message".
  if (!midnight) line += " " + time;
  line += " - ";
  line += message;
  return line;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf pass only measures and consumes its list, so it works on a copy and leaves
  // args for the second pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  // A length of 0, or a negative one from a format error, yields an empty string. The extra byte
  // holds the terminator vsnprintf writes and is cut off afterwards.
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(&text[0], text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  va_end(args);
  return text;
}

std::string VersionLine(unsigned versionMS, unsigned versionLS) {
  return FormatText("%s %d.%d.%d.%d", kServiceDisplayName, static_cast<int>(versionMS >> 16),
                    static_cast<int>(versionMS & 0xFFFF), static_cast<int>(versionLS >> 16),
                    static_cast<int>(versionLS & 0xFFFF));
}

std::string ModelLine(const std::string& modelName, int processorCount) {
  return FormatText("%s, %d threads", modelName.c_str(), processorCount);
}

std::string FrequencyDetailLine(double tscClock, double baseMultiplier, double busClock) {
  // For example, tscClock 3600.4, base 36 and bus 100 give "Frequency: 3600 Mhz: 3600.000000 Mhz
  // (36.0 * 100.000000)".
  return FormatText("Frequency: %d Mhz: %.6f Mhz (%.1f * %.6f)", RoundHalfEven(tscClock),
                    baseMultiplier * busClock, baseMultiplier, busClock);
}

std::string TjMaxLine(double tjMax) {
  // The literal is split after each \xB0 because C is a hex digit and would otherwise become part
  // of the escape; tjMax 100 gives "100" and "212".
  return FormatText("TjMax: %d\xB0" "C (%d\xB0" "F)", RoundHalfEven(tjMax),
                    RoundHalfEven(CelsiusToFahrenheit(tjMax)));
}

std::string ClockDetailLine(double cpuClock, double multiplier, double busClock) {
  return FormatText("%d Mhz: %.6f Mhz (%.1f * %.6f)", RoundHalfEven(cpuClock),
                    multiplier * busClock, multiplier, busClock);
}

std::string SkippedDriverLine(const std::string& path, const std::string& programFolder) {
  return "Skipped " + path + ": the service loads WinRing0.dll only from " + programFolder +
         " or the system folder; move it there";
}

std::vector<std::string> DriverSearchCandidates(const std::string& pathValue,
                                                const std::string& fileName) {
  // The bare file name comes first, then each non-empty folder of the semicolon list. For example,
  // "C:\A;D:" with x.dll gives x.dll, C:\A\x.dll and D:x.dll.
  std::vector<std::string> candidates{fileName};
  // The value is cut at its first NUL, so anything after an embedded terminator is ignored.
  const std::string path = pathValue.substr(0, pathValue.find('\0'));
  size_t start = 0;
  // Using <= lets a final folder without a trailing semicolon be read. Empty pieces, from ";;" or
  // an empty value, add nothing.
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (!folder.empty()) {
      const char last = folder.back();
      if (last != '\\' && last != '/' && last != ':') folder += '\\';
      candidates.push_back(folder + fileName);
    }
    start = end + 1;
  }
  return candidates;
}
