/*
 * Tests how LCD layout values are read from INI text. Each test builds a TIniFile from a string in
 * memory, then the item readers (ReadTextItem, ReadBarItem, ReadLayout) look up keys in named
 * sections and fill tTextItem, tBarItem or tLcdLayout. When a tLcdSettings is passed, the readers
 * also fill settings tied to the item being read. The cases cover missing, malformed and
 * out-of-range text and the defaults each one falls back to, as well as the INI matching rules the
 * readers depend on.
 */
#include "applet/lcd/IniFile.h"
#include "applet/lcd/Layout.h"

#include <gtest/gtest.h>

namespace {

struct PairCase {
  const char* text;
  int32_t first, second;
};

TEST(ParsePair, PositionTexts) {
  // 255 is the fill value. A part that is missing, non-decimal, fractional, hex or beyond int32
  // gets 255, while the other part is still parsed on its own. A third field makes the second part
  // 255 ("10,20,30" gives 10, 255). Spaces around the numbers are accepted, and both int32 limits
  // round-trip.
  const PairCase cases[] = {
      {"10,20", 10, 20},       {"10,20,30", 10, 255}, {"255,10", 255, 10}, {"12", 12, 255},
      {"", 255, 255},          {",5", 255, 5},        {"a,5", 255, 5},     {"-3,4", -3, 4},
      {" 7 , 8 ", 7, 8},       {"1.5,2", 255, 2},     {"0x10,2", 255, 2},  {"99999999999,1", 255, 1},
      {"2147483647,-2147483648", 2147483647, INT32_MIN},
  };
  for (const PairCase& c : cases) {
    int32_t a, b;
    ParsePair(c.text, 255, a, b);
    EXPECT_EQ(a, c.first) << c.text;
    EXPECT_EQ(b, c.second) << c.text;
  }
}

TEST(IndexedKey, TwoDigitsAtLeast) {
  // The index is appended after a dot and padded to at least two digits. Three-digit indexes are
  // kept whole, and kNoIndex returns the base key unchanged.
  EXPECT_EQ(IndexedKey("Usage", 3), "Usage.03");
  EXPECT_EQ(IndexedKey("Usage.BarGraph.Position", 12), "Usage.BarGraph.Position.12");
  EXPECT_EQ(IndexedKey("Usage", 100), "Usage.100");
  EXPECT_EQ(IndexedKey("Usage", kNoIndex), "Usage");
}

TEST(ParseValues, TruthIntegersFractionsFonts) {
  // Any nonzero integer, or "true" in any case, is true. "yes", "on", the empty string and "0.0"
  // are all false.
  const std::pair<const char*, bool> truths[] = {
      {"1", true},     {"0", false},   {"2", true},     {"-1", true},     {"true", true},  {"TRUE", true},
      {"tRuE", true},  {"False", false}, {"yes", false}, {"", false},      {" 1 ", true},   {"0.0", false},
      {"on", false},
  };
  for (auto& t : truths) EXPECT_EQ(ParseTruth(t.first), t.second) << t.first;

  int32_t v = 0;
  // ParseInteger accepts decimal only: a hex prefix or trailing letters make it return false.
  EXPECT_FALSE(ParseInteger("0x50", v));
  EXPECT_FALSE(ParseInteger("12a", v));

  // Each value is read, then clamped to [1, 4]. "1e1" reads as 10 and clamps to 4. "inf" ends at
  // 1.0 rather than 4.0, so it is not read as infinity. A decimal comma, "nan", letters and empty
  // text also end at 1.0.
  const std::pair<const char*, double> factors[] = {
      {"7", 4.0}, {"0.5", 1.0}, {"2,5", 1.0}, {"2.5", 2.5}, {"abc", 1.0}, {"4", 4.0}, {"1e1", 4.0},
      {"nan", 1.0}, {"inf", 1.0}, {"-3", 1.0}, {"", 1.0},
  };
  for (auto& f : factors) {
    // The section and key are written in lower case but looked up in mixed case, so matching
    // ignores case for both.
    const TIniFile ini(std::string("[nvidia]\nmemclock.multiplier=") + f.first + "\n");
    EXPECT_DOUBLE_EQ(Clamp(ReadIniFloat(ini, "NVidia", "MemClock.Multiplier"), 1.0, 4.0), f.second) << f.first;
  }
  EXPECT_DOUBLE_EQ(ReadIniFloat(TIniFile(""), "NVidia", "MemClock.Multiplier"), 1.0);
  EXPECT_DOUBLE_EQ(ReadIniFloat(TIniFile("[Test]\nHalf=0.5\n"), "test", "half"), 0.5);
  EXPECT_DOUBLE_EQ(ReadIniFloat(TIniFile("[Test]\nMany=7\n"), "Test", "Many"), 7.0);  // the caller clamps
  // Clamp works on both int and double, and both bounds are inclusive.
  EXPECT_EQ(Clamp(7, 1, 4), 4);
  EXPECT_EQ(Clamp(0.5, 1, 4), 1);
  EXPECT_EQ(Clamp(2.5, 1, 4), 2.5);
  EXPECT_EQ(Clamp(1, 1, 4), 1);
  EXPECT_EQ(Clamp(4, 1, 4), 4);

  // The leading "D" is optional and its case is ignored. "6x9" and the empty name both give 0.
  EXPECT_EQ(FontIdFromName("d7x10"), 5);
  EXPECT_EQ(FontIdFromName("D8x14"), 7);
  EXPECT_EQ(FontIdFromName("5x6"), 2);
  EXPECT_EQ(FontIdFromName("6x9"), 0);
  EXPECT_EQ(FontIdFromName(""), 0);
}

// X comes back one more than the file value (10→11, 1→2, 3→4). Y stays 20 for the D7x10 item but
// goes from 2 to 1 for the 5x6 Clock.
TEST(ReadTextItem, PositionFontAndShift) {
  TIniFile ini(
      "[Processor]\n"
      "Usage.00=10,20\nUsage.Font.00=D7x10\n"
      "Usage.100=1,2\n"
      "Temperature=150,10\nTemperature.Font=5x6\n"
      "[Common]\n"
      "Clock=3,2\nClock.Font=5x6\n"
      "Date=255,0\nWeek=12\n");
  tTextItem item;
  ReadTextItem(ini, item, "Processor", "Usage", 0);
  EXPECT_TRUE(item.Visible);
  EXPECT_EQ(item.X, 11);
  EXPECT_EQ(item.Y, 20);
  EXPECT_EQ(item.Font, 5);
  ReadTextItem(ini, item, "Processor", "Usage", 100);
  EXPECT_TRUE(item.Visible);
  EXPECT_EQ(item.X, 2);
  ReadTextItem(ini, item, "Common", "Clock", kNoIndex);
  EXPECT_TRUE(item.Visible);
  EXPECT_EQ(item.X, 4);
  EXPECT_EQ(item.Y, 1);
  EXPECT_EQ(item.Font, 2);
  // X = 255 makes the item invisible and resets X and Font to 0. "Week=12" has no second value, so
  // Y defaults to 255 and the item is also hidden. The absent "Usage.01" is hidden too.
  ReadTextItem(ini, item, "Common", "Date", kNoIndex);
  EXPECT_FALSE(item.Visible);
  EXPECT_EQ(item.X, 0);
  EXPECT_EQ(item.Font, 0);
  ReadTextItem(ini, item, "Common", "Week", kNoIndex);
  EXPECT_FALSE(item.Visible);
  ReadTextItem(ini, item, "Processor", "Usage", 1);
  EXPECT_FALSE(item.Visible);
}

// With a settings pointer, each key loads its own settings. Week loads nothing, so DateFormat
// keeps "dd.mm.yy". Date loads DateStr but not DoInvert. Clock loads TimeStr, the flags and all
// three alarm thresholds. UpStream loads the network Index. Worked alarms: "0x50" gives 80, "85"
// gives 85, and "junk" gives 0.
TEST(ReadTextItem, LoadsSettingsWithTheirKeys) {
  TIniFile ini(
      "[Common]\nDateStr=yyyy-mm-dd\nTimeStr=hh:nn\nDoInvert=true\nFahrenheit=2\nHideTrayIcon=no\n"
      "Date=1,1\nClock=2,2\n"
      "[processor]\nAlarm=0x50\n[NVIDIA]\nAlarm=85\n[ati]\nAlarm=junk\n"
      "[NetWork]\nIndex=7\nUpStream=3,3\n");
  tLcdSettings s;
  tTextItem item;
  ReadTextItem(ini, item, "Common", "Week", kNoIndex, &s);
  EXPECT_EQ(s.DateFormat, "dd.mm.yy");
  ReadTextItem(ini, item, "Common", "Date", kNoIndex, &s);
  EXPECT_EQ(s.DateFormat, "yyyy-mm-dd");
  EXPECT_EQ(s.LCorePath, "LCore.exe");
  EXPECT_FALSE(s.DoInvert);
  ReadTextItem(ini, item, "Common", "Clock", kNoIndex, &s);
  EXPECT_EQ(s.TimeFormat, "hh:nn");
  EXPECT_TRUE(s.DoInvert);
  EXPECT_TRUE(s.Fahrenheit);
  EXPECT_FALSE(s.HideTrayIcon);
  EXPECT_EQ(s.CpuAlarmSetting, 80);
  EXPECT_EQ(s.NvAlarm, 85);
  EXPECT_EQ(s.AtiAlarm, 0);
  ReadTextItem(ini, item, "Network", "UpStream", kNoIndex, &s);
  EXPECT_EQ(s.NetworkIndex, 7);
  EXPECT_TRUE(item.Visible);
  // The key is compared exactly: another spelling loads nothing.
  tLcdSettings fresh;
  ReadTextItem(ini, item, "Common", "clock", kNoIndex, &fresh);
  EXPECT_FALSE(fresh.DoInvert);
  EXPECT_TRUE(item.Visible);  // while the key itself matches regardless of case
}

// Keys are the base plus ".Position", ".Size" or ".Style", each with the index suffix; the indexed
// and plain keys are separate entries. A missing Size or Style gives 0. Bar X is not shifted (5
// stays 5). An X of 255 hides the bar and zeroes Length even though a Size is present.
TEST(ReadBarItem, KeysAndDefaults) {
  TIniFile ini(
      "[Processor]\n"
      "Usage.BarGraph.Position.03=5,40\nUsage.BarGraph.Size.03=30,4\nUsage.BarGraph.Style.03=270\n"
      "Usage.BarGraph.Position=7,8\n"
      "[Memory]\nUsage.BarGraph.Position=255,3\nUsage.BarGraph.Size=9,9\n");
  tBarItem bar;
  ReadBarItem(ini, bar, "Processor", "Usage.BarGraph", 3);
  EXPECT_TRUE(bar.Visible);
  EXPECT_EQ(bar.X, 5);
  EXPECT_EQ(bar.Y, 40);
  EXPECT_EQ(bar.Length, 30);
  EXPECT_EQ(bar.Thickness, 4);
  EXPECT_EQ(bar.Style, 270);
  ReadBarItem(ini, bar, "Processor", "Usage.BarGraph", kNoIndex);
  EXPECT_TRUE(bar.Visible);
  EXPECT_EQ(bar.Length, 0);
  EXPECT_EQ(bar.Thickness, 0);
  EXPECT_EQ(bar.Style, 0);
  ReadBarItem(ini, bar, "Memory", "Usage.BarGraph", kNoIndex);
  EXPECT_FALSE(bar.Visible);
  EXPECT_EQ(bar.Length, 0);
}

TEST(ReadLayout, ArraysAndFactors) {
  TIniFile ini(
      "[Processor]\nTemperature.02=20,1\nFrequency=50,0\nFrequency.Font=D8x14\n"
      "[Intel]\nTemperature=5,5\n"
      "[nVidia]\nTemperature.01=9,9\nMemClock.Multiplier=2.0\n"
      "[ATi]\nMemClock.Multiplier=9\n");
  tLcdLayout layout;
  tLcdSettings s;
  // 4 processors, an NVIDIA adapter kind, 2 NVIDIA items, 0 ATI. The arrays are sized from these
  // counts. The Intel item stays hidden unless the kind is kAdapterIntel, and the ATI factor is
  // only read when the ATI count is nonzero.
  ReadLayout(ini, 4, kAdapterNvidia, 2, 0, layout, s);
  ASSERT_EQ(layout.CpuItems.TemperatureItems.size(), 4u);
  EXPECT_TRUE(layout.CpuItems.TemperatureItems[2].Visible);
  EXPECT_FALSE(layout.CpuItems.TemperatureItems[1].Visible);
  EXPECT_EQ(layout.CpuItems.Frequency.Font, 7);
  EXPECT_FALSE(layout.IntelItem.Visible);
  ASSERT_EQ(layout.NvItems.size(), 2u);
  EXPECT_TRUE(layout.NvItems[1].Temperature.Visible);
  EXPECT_FALSE(layout.NvItems[0].Temperature.Visible);
  EXPECT_DOUBLE_EQ(s.NvMemClockFactor, 2.0);
  EXPECT_DOUBLE_EQ(s.AtiMemClockFactor, 1.0);  // no ATI adapter: not read
  // The same settings object is reused. NvItems shrinks to empty, and the ATI multiplier of 9
  // clamps to 4.0.
  ReadLayout(ini, 1, kAdapterIntel, 0, 1, layout, s);
  EXPECT_TRUE(layout.IntelItem.Visible);
  EXPECT_TRUE(layout.NvItems.empty());
  EXPECT_DOUBLE_EQ(s.AtiMemClockFactor, 4.0);
}

// The alarm thresholds also take "0x"/"0X" and hex digits; text that is no
// number gives 0.
TEST(ReadLayout, AlarmThresholdsTakeHex) {
  // "0x" with no digits, a non-hex digit, or a value over 32 bits all give 0. A negative decimal
  // value is kept.
  const std::pair<const char*, int32_t> alarms[] = {
      {"0x50", 80}, {"0X1f", 31}, {"-10", -10}, {"0x", 0}, {"0x1g", 0}, {"0x100000000", 0},
  };
  for (const auto& a : alarms) {
    const std::string value = a.first;
    TIniFile ini("[Processor]\nAlarm=" + value + "\n[nVidia]\nAlarm=" + value + "\n[ATi]\nAlarm=" + value + "\n");
    tLcdLayout layout;
    tLcdSettings s;
    // Seeding 7 shows that each threshold is overwritten, even by 0, and that all three are read
    // with zero NVIDIA and ATI adapters.
    s.CpuAlarmSetting = s.NvAlarm = s.AtiAlarm = 7;
    ReadLayout(ini, 1, kAdapterIntel, 0, 0, layout, s);
    EXPECT_EQ(s.CpuAlarmSetting, a.second) << value;
    EXPECT_EQ(s.NvAlarm, a.second) << value;
    EXPECT_EQ(s.AtiAlarm, a.second) << value;
  }
}

// The UTF-8 BOM and ';' lines are skipped, and CRLF endings are accepted. Section names, keys and
// values are trimmed. The first of two keys differing only in case wins (3, not 4). Quotes are
// stripped while inner spaces are kept. An empty value is still found, and a line without '=' is
// not a key. Keys before any section cannot be reached, even with an empty section name. The last
// line is read without a trailing newline.
TEST(TIniFile, ProfileMatchingRules) {
  TIniFile ini(
      "\xEF\xBB\xBF; comment line\r\n"
      "orphan=1\r\n"
      "[ Network ]\r\n"
      "  Index  =  3  \r\n"
      "index=4\r\n"
      "Quoted=\"  a b \"\r\n"
      "Empty=\r\n"
      "NoEquals\r\n"
      "[NETWORK]\r\n"
      "Other=5\r\n"
      "[Common]\r\n"
      "Date=1,2");
  std::string v;
  EXPECT_TRUE(ini.ReadKey("NetWork", "INDEX", v));
  EXPECT_EQ(v, "3");
  EXPECT_TRUE(ini.ReadKey("network", "quoted", v));
  EXPECT_EQ(v, "  a b ");
  EXPECT_TRUE(ini.ReadKey("network", "Empty", v));
  EXPECT_EQ(v, "");
  EXPECT_FALSE(ini.ReadKey("network", "NoEquals", v));
  EXPECT_FALSE(ini.ReadKey("network", "Other", v));  // only the first section of a name counts
  EXPECT_FALSE(ini.ReadKey("", "orphan", v));
  EXPECT_TRUE(ini.ReadKey("common", "date", v));
  EXPECT_EQ(v, "1,2");
  EXPECT_FALSE(ini.ReadKey("Missing", "Date", v));
  // A failed Load leaves a default TIniFile from which nothing can be read.
  TIniFile none;
  EXPECT_FALSE(none.Load("/nonexistent/dir/x.ini"));
  EXPECT_FALSE(none.ReadKey("Common", "Date", v));
}

}  // namespace
