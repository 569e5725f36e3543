/*
 * Draws one LCD frame from the layout, the settings and the tick's readings. ComposeFrame copies
 * the background, draws each visible element through the small helpers in a fixed order, and ends
 * with at most one pop-up: either the alarm or the current page. tRenderState carries the bar
 * averages and the pending alarm with its two lines from tick to tick, and SizeBars must run
 * before any of its bar arrays is indexed. CheckAlarm both decides and writes the alarm lines, so
 * the lines hold the text of the latest check that found a temperature over its threshold. Numbers
 * and date texts are formatted into stack buffers.
 */
#include "applet/lcd/Compose.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "applet/lcd/Decimal.h"
#include "applet/lcd/LCDFont.h"
#include "applet/lcd/LcdDraw.h"
#include "common/TickCount.h"

const char kContactLine[] = "(c) the Kestrani team";

namespace {

constexpr char kDegree = static_cast<char>(176);

// Round half to even, as the values' formatting does, kept inside a range
// that every caller can hold; not-a-number gives 0.
double RoundEven(double v, double limit) {
  // Clamping before the integer conversion matters, because casting NaN or an out-of-range double
  // to an integer type is undefined. Under the default rounding mode nearbyint gives 2.5 to 2, 3.5
  // to 4 and -2.5 to -2.
  if (std::isnan(v)) return 0;
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return std::nearbyint(v);
}

// The limit is the int maximum, so the cast always holds.
int RoundToInt(double v) { return static_cast<int>(RoundEven(v, 2147483647.0)); }

void DrawNumber(TLcdFrame& frame, const tTextItem& item, double value) {
  if (!item.Visible) return;
  char text[24];
  // The returned length stops at the buffer's size minus one, so the view never covers the
  // terminator.
  const int length = FormatItemNumber(value, text, sizeof text);
  DrawLcdText(&frame, item.Font, item.X, std::string_view(text, static_cast<size_t>(length)), item.Y);
}

// Moves the bar's average halfway towards the reading and draws it.
void ShowBar(TLcdFrame& frame, const tBarItem& bar, double& average, double value, bool invert) {
  if (!bar.Visible) return;
  // Starting from 0 with a steady reading of 100, the average goes 50, 75, 87.5, and the bar draws
  // RoundToInt(87.5) = 88.
  average = (average + value) / 2;
  DrawBar(frame, bar.X, bar.Y, bar.Length, bar.Thickness, bar.Style, RoundToInt(average), invert);
}

void ShowText(TLcdFrame& frame, const tTextItem& item, std::string_view text) {
  if (item.Visible) DrawLcdText(&frame, item.Font, item.X, text, item.Y);
}

// One adapter's group: the temperature in the display unit with the alarm
// check while none is pending, the clocks (the memory clock by its maker's
// factor), the loads with their bars and the fan.
void ShowGpu(TLcdFrame& frame, const tGpuItems& g, tGpuBars& bars, const tGpuReading& r, int32_t threshold,
             double memClockFactor, const tLcdSettings& s, tRenderState& state) {
  if (g.Temperature.Visible) {
    const double temperature = ToDisplayUnit(r.Temperature, s.Fahrenheit);
    // The check is skipped while an alarm is already pending, so the lines written by a CPU core
    // or an earlier adapter in this tick stay.
    if (!state.AlarmPending && CheckAlarm(temperature, threshold, true, s.Fahrenheit, state))
      state.AlarmPending = true;
    DrawNumber(frame, g.Temperature, temperature);
  }
  DrawNumber(frame, g.CoreClock, r.CoreClock);
  // The memory clock is scaled by the adapter family's factor from the settings before it is
  // rounded.
  DrawNumber(frame, g.MemClock, r.MemClock * memClockFactor);
  DrawNumber(frame, g.Usage, r.Usage);
  ShowBar(frame, g.UsageBar, bars.Usage, r.Usage, s.DoInvert);
  DrawNumber(frame, g.VRam, r.VRamUsage);
  ShowBar(frame, g.VRamBar, bars.VRam, r.VRamUsage, s.DoInvert);
  DrawNumber(frame, g.FanRPM, r.FanRPM);
  DrawNumber(frame, g.FanSpeed, r.FanSpeed);
  ShowBar(frame, g.FanSpeedBar, bars.FanSpeed, r.FanSpeed, s.DoInvert);
}

// A date or time text: formatted into a buffer of the tick's frame, or, for
// the rare pattern whose text outgrows it, into spill.
class TDateText {
 public:
  TDateText(std::string_view pattern, const TDateTimeParts& t, const TDateLocale& locale) {
    // FormatDateTime returns the full length even when it truncates, as snprintf does, so n >= 96
    // means the buffer was too small; a 100-character text goes to spill_.
    const size_t n = FormatDateTime(buffer_, sizeof buffer_, pattern, t, locale);
    if (n < sizeof buffer_) {
      text_ = std::string_view(buffer_, n);
    } else {
      spill_ = FormatDateTime(pattern, t, locale);
      text_ = spill_;
    }
  }
  // Copying is disabled because text_ may point into this object's own buffer_, and a copy would
  // still point at the original's buffer.
  TDateText(const TDateText&) = delete;
  TDateText& operator=(const TDateText&) = delete;
  std::string_view View() const { return text_; }

 private:
  char buffer_[96];
  std::string spill_;
  std::string_view text_;
};

void DrawPage(TLcdFrame& frame, const tLcdSettings& s, const tLcdReadings& readings,
              const tComposeInput& in, const TDateLocale& locale) {
  switch (in.PageMode) {
    case 1:
      // Modes 1 to 5 pick the page pop-up; 0 and every other value draw none.
      DrawPopup(frame, 140, 26, kFont5x7, kPopupNoIcon, kContactLine, in.ProductTitle);
      break;
    case 2:
      DrawPopup(frame, 140, 26, kFont5x7, kPopupNoIcon, in.ServiceText, in.ProductTitle);
      break;
    case 3: {
      char line2[64];
      // "Mhz" has no dot, so the loop below replaces only the decimal point: 3400.123456 with ','
      // as separator gives "3400,123456Mhz".
      std::snprintf(line2, sizeof line2, "%.6fMhz", readings.Cpu.RealClock);
      for (char* p = line2; *p != '\0'; ++p)
        if (*p == '.') *p = in.DecimalSeparator;
      DrawPopup(frame, 140, 30, kFontD7x12, kPopupNoIcon, line2, "Realclock");
      break;
    }
    case 4:
      // Both TDateText temporaries live until the end of this full expression, so the views they
      // hand out stay valid for the whole DrawPopup call.
      DrawPopup(frame, 140, 26, kFont5x7, kPopupWeekBadge, TDateText(s.TimeFormat, in.Now, locale).View(),
                TDateText(s.DateFormat, in.Now, locale).View(), IsoWeekNumber(in.Now));
      break;
    case 5:
      DrawPopup(frame, 140, 26, kFont5x7, kPopupNoIcon, in.MessageText, "Information");
      break;
    default:
      break;
  }
}

}  // namespace

int FormatItemNumber(double value, char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  // By hand rather than by printf: this runs for every number of every tick.
  const long long n = static_cast<long long>(RoundEven(value, 1e15));
  char text[24];
  int count = 0;
  // The sign is written by hand and only the magnitude's digits follow it, so -2.5 becomes -2 and
  // then "-2".
  if (n < 0) text[count++] = '-';
  count += WriteDecimal(Magnitude(n), text + count);
  // The text is cut to fit: 123.5 rounds to 124, and with size 3 the caller gets "12" and a return
  // value of 2.
  const int len = static_cast<size_t>(count) < size ? count : static_cast<int>(size - 1);
  std::memcpy(out, text, static_cast<size_t>(len));
  out[len] = '\0';
  return len;
}

void FinishGathering(tLcdReadings& r, tAdapterKind kind) {
  const std::vector<double>& temps = r.Cpu.Temperatures;
  // With no temperatures CpuAverage keeps the value it had, and Intel below is then derived from
  // that older value.
  if (!temps.empty()) {
    double sum = 0;
    for (double t : temps) sum += t;
    r.CpuAverage = sum / static_cast<double>(temps.size());
  }
  if (kind == kAdapterIntel) r.Intel = RoundEven(r.CpuAverage, 1e15);
  if (!r.CoreLoads.empty()) {
    double sum = 0;
    for (double load : r.CoreLoads) sum += load;
    r.CpuUsage = sum / static_cast<double>(r.CoreLoads.size());
  }
}

bool CheckAlarm(double value, int32_t threshold, bool gpu, bool fahrenheit, tRenderState& state) {
  // A threshold of 0 or less turns the check off, and a NaN value never compares as greater, so
  // neither raises the alarm.
  if (threshold < 1 || !(value > threshold)) return false;
  const char unit = fahrenheit ? 'F' : 'C';
  // With threshold 90 and value 91.6 in Celsius the lines read "Alarm, TjMax= 90" and "CPU= 92",
  // each followed by kDegree and 'C'; %3d pads to three characters.
  std::snprintf(state.AlarmLine1, sizeof state.AlarmLine1, "Alarm, TjMax=%3d%c%c", static_cast<int>(threshold),
                kDegree, unit);
  std::snprintf(state.AlarmLine2, sizeof state.AlarmLine2, "%s=%3d%c%c", gpu ? "GPU" : "CPU",
                RoundToInt(value), kDegree, unit);
  return true;
}

namespace {

// Every array of the state as long as the layout's: sized on the first
// composition, so that later ones allocate nothing.
void SizeBars(const tLcdLayout& L, tRenderState& state) {
  if (state.UsageBars.size() != L.CpuItems.UsageBars.size()) state.UsageBars.resize(L.CpuItems.UsageBars.size());
  if (state.NvBars.size() != L.NvItems.size()) state.NvBars.resize(L.NvItems.size());
  if (state.AtiBars.size() != L.AtiItems.size()) state.AtiBars.resize(L.AtiItems.size());
}

}  // namespace

tComposeResult ComposeFrame(TLcdFrame& frame, const tLcdLayout& L, const tLcdSettings& s, const tLcdReadings& r,
                            tRenderState& state, const tComposeInput& in) {
  static const TBmpImage kNoPicture;
  const TDateLocale& locale = in.Locale != nullptr ? *in.Locale : DefaultDateLocale();
  // This must run before the loops below index state.UsageBars, NvBars and AtiBars.
  SizeBars(L, state);
  CopyBackground(frame, in.Background != nullptr ? *in.Background : kNoPicture, s.DoInvert);

  if (L.WeekItem.Visible) {
    char week[16];
    // The view covers only the length that FormatWeekNumber returns.
    ShowText(frame, L.WeekItem, std::string_view(week, FormatWeekNumber(IsoWeekNumber(in.Now), week)));
  }
  if (L.DateItem.Visible) ShowText(frame, L.DateItem, TDateText(s.DateFormat, in.Now, locale).View());
  if (L.ClockItem.Visible) ShowText(frame, L.ClockItem, TDateText(s.TimeFormat, in.Now, locale).View());
  DrawNumber(frame, L.MemoryItem, r.Memory);
  ShowBar(frame, L.MemoryBar, state.MemoryBar, r.Memory, s.DoInvert);
  DrawNumber(frame, L.CpuItems.Frequency, r.Cpu.Frequency);

  const tCpuItems& c = L.CpuItems;
  bool anyTemperature = false, cpuOver = false;
  // The loop runs over the temperature items, so usage items and bars are drawn only for indices
  // that also have a temperature item.
  for (size_t i = 0; i < c.TemperatureItems.size(); ++i) {
    const tTextItem& t = c.TemperatureItems[i];
    if (t.Visible) {
      // A core without a reading shows 0, and 0 never raises the alarm because the threshold check
      // needs at least 1.
      const double temperature = i < r.Cpu.Temperatures.size() ? r.Cpu.Temperatures[i] : 0.0;
      anyTemperature = true;
      if (CheckAlarm(temperature, r.CpuAlarm, false, s.Fahrenheit, state)) cpuOver = true;
      DrawNumber(frame, t, temperature);
    }
    const double load = i < r.CoreLoads.size() ? r.CoreLoads[i] : 0.0;
    if (i < c.UsageItems.size()) DrawNumber(frame, c.UsageItems[i], load);
    if (i < c.UsageBars.size()) ShowBar(frame, c.UsageBars[i], state.UsageBars[i], load, s.DoInvert);
  }
  // Only visible CPU temperatures reset the pending flag, and they reset it before the GPU checks,
  // which can only set it. With no visible CPU temperature, a flag left from an earlier tick
  // stays.
  if (anyTemperature) state.AlarmPending = cpuOver;

  DrawNumber(frame, L.CpuAverageItem, r.CpuAverage);
  DrawNumber(frame, L.CpuUsageItem, r.CpuUsage);
  ShowBar(frame, L.CpuUsageBar, state.CpuUsageBar, r.CpuUsage, s.DoInvert);
  DrawNumber(frame, L.IntelItem, r.Intel);

  // Both bounds are needed: an adapter without a layout group, or a group without a reading, is
  // skipped.
  for (size_t a = 0; a < r.Nv.size() && a < L.NvItems.size(); ++a)
    ShowGpu(frame, L.NvItems[a], state.NvBars[a], r.Nv[a], s.NvAlarm, s.NvMemClockFactor, s, state);
  for (size_t a = 0; a < r.Ati.size() && a < L.AtiItems.size(); ++a)
    ShowGpu(frame, L.AtiItems[a], state.AtiBars[a], r.Ati[a], s.AtiAlarm, s.AtiMemClockFactor, s, state);
  if (L.UpStreamItem.Visible)
    DrawRate(frame, L.UpStreamItem.Font, L.UpStreamItem.X, L.UpStreamItem.Y, r.UpStream);
  if (L.DnStreamItem.Visible)
    DrawRate(frame, L.DnStreamItem.Font, L.DnStreamItem.X, L.DnStreamItem.Y, r.DnStream);

  tComposeResult result;
  // The alarm shows only in the second half of the gathering second, so that
  // it blinks while the temperature stays over.
  if (state.AlarmPending && InSecondHalf(in.NextGather, in.TickNow)) {
    result.AlarmShown = result.WantForeground = true;
    DrawPopup(frame, 140, 26, kFont5x7, kPopupBell, state.AlarmLine2, state.AlarmLine1);
    // The flag is cleared once the alarm is shown, and the next tick's checks raise it again while
    // the temperature stays over.
    state.AlarmPending = false;
  } else {
    // The message page asks for the foreground even when no alarm is shown.
    result.WantForeground = in.PageMode == 5;
    DrawPage(frame, s, r, in, locale);
  }
  return result;
}

bool InSecondHalf(uint32_t nextGather, uint32_t now) {
  // If the next gathering is 300 ms ahead this is true; if it is 700 ms ahead, or already past so
  // the distance is negative, it is false.
  const int32_t ahead = TickDistance(now, nextGather);
  return ahead >= 0 && ahead < 500;
}

void DrawCapturePopup(TLcdFrame& frame, std::string_view capturePath) {
  // Both separators count, so "C:\dir/shot.bmp" shows "shot.bmp". A path without a separator is
  // shown whole, and a trailing separator leaves an empty name.
  const size_t cut = capturePath.find_last_of("\\/");
  const std::string_view name = cut == std::string_view::npos ? capturePath : capturePath.substr(cut + 1);
  DrawPopup(frame, 140, 26, kFont5x7, kPopupNoIcon, name, "Capture:");
}
