/*
 * Tests ComposeFrame end to end. Each test reads a layout from INI text through a Fixture, sets
 * readings and clock input, composes, and checks the frame against an ink box or against a frame
 * built with the drawing helpers DrawLcdText and DrawPopup. The Fixture's tRenderState persists
 * between Compose calls, so bar averages and a pending alarm carry from one tick to the next.
 * Tests that need a clean state build a new Fixture. Helper tests cover the alarm's timing window,
 * number formatting and the averages FinishGathering derives.
 */
#include "applet/lcd/Compose.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "applet/lcd/IniFile.h"
#include "applet/lcd/LcdDraw.h"

namespace {

// Bounds start inverted, so a frame without ink leaves right at -1; the tests read that as nothing
// drawn.
struct Box {
  int left = 1000, top = 1000, right = -1, bottom = -1;  // inclusive
};

// Scans every pixel and widens the box over each one that is not white, so any non-white colour
// counts as ink.
Box InkBox(const TLcdFrame& f) {
  Box b;
  for (int y = 0; y < kLcdHeight; ++y)
    for (int x = 0; x < kLcdWidth; ++x)
      if (f.px[y][x] != kWhite) {
        b.left = std::min(b.left, x);
        b.right = std::max(b.right, x);
        b.top = std::min(b.top, y);
        b.bottom = std::max(b.bottom, y);
      }
  return b;
}

// Holds every input and output of ComposeFrame. Because state outlives a single Compose call, a
// second call starts from the averages and alarm flags the first one left.
struct Fixture {
  tLcdLayout layout;
  tLcdSettings settings;
  tRenderState state;
  tComposeInput in;
  TLcdFrame frame;
  tLcdReadings readings;

  // A positive nv selects the NVidia adapter kind with nv adapters; otherwise no adapter is used.
  // The per-processor vectors are sized to processors so every per-processor item has a reading.
  // NextGather lies 1000 ms after TickNow, outside the 0..499 ms window InSecondHalf accepts, so a
  // pending alarm is not shown.
  explicit Fixture(const std::string& ini, int processors = 4, int nv = 0) {
    TIniFile file(ini);
    ReadLayout(file, processors, nv > 0 ? kAdapterNvidia : kAdapterNone, nv, 0, layout, settings);
    readings.CoreLoads.assign(processors, 0.0);
    readings.Cpu.Temperatures.assign(processors, 0.0);
    in.Now = TDateTimeParts{2026, 12, 31, 12, 30, 45, 0};
    in.TickNow = 1000;
    in.NextGather = 2000;  // first half of the second: no alarm pop-up
  }
  tComposeResult Compose() { return ComposeFrame(frame, layout, settings, readings, state, in); }
};

TEST(ComposeFrame, TextItemCoversItsColumns) {
  // The item's x is its last inked column: the text is drawn right-aligned with xRight = x + 1.
  // Two D7x10 digits of width 8 therefore start at 151 - 16 = 135.
  Fixture f("[Processor]\nTemperature.00=150,10\nTemperature.Font.00=D7x10\n");
  f.readings.Cpu.Temperatures[0] = 45;
  f.Compose();
  const Box b = InkBox(f.frame);
  EXPECT_GE(b.left, 135);
  EXPECT_EQ(b.right, 150);
  EXPECT_GE(b.top, 10);
  EXPECT_LE(b.bottom, 19);
  EXPECT_EQ(DrawLcdText(nullptr, kFontD7x10, 151, "45", 10), 135);
}

TEST(ComposeFrame, BarsAverageTowardsTheReading) {
  // Style 0 grows up from row 40 and covers columns 5..8 for thickness 4. Each Compose moves the
  // stored average halfway to the reading, 0 to 50 to 75. Half of 30 is 15 rows, so the bar covers
  // rows 26..40.
  Fixture f("[Memory]\nUsage.BarGraph.Position=5,40\nUsage.BarGraph.Size=30,4\n");
  f.readings.Memory = 100;
  f.Compose();  // average 50
  Box b = InkBox(f.frame);
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.right, 8);
  EXPECT_EQ(b.top, 26);
  EXPECT_EQ(b.bottom, 40);
  f.Compose();  // average 75: round(30 * 0.75) = 22 (22.5, halves to even)
  b = InkBox(f.frame);
  // 22 rows that end at row 40 start at row 19.
  EXPECT_EQ(b.top, 40 - 22 + 1);
  EXPECT_DOUBLE_EQ(f.state.MemoryBar, 75);
}

TEST(ComposeFrame, ProcessorAlarm) {
  const std::string ini =
      "[Common]\nClock=255,255\n[Processor]\nAlarm=70\n"
      "Temperature.00=20,0\nTemperature.01=40,0\nTemperature.02=60,0\nTemperature.03=80,0\n";
  struct Case {
    int32_t alarm;
    double temps[4];
    bool pending;
    const char* line2;
  };
  const Case cases[] = {
      {70, {50, 80, 60, 40}, true, "CPU= 80\xB0" "C"},
      {70, {90, 80, 75, 40}, true, "CPU= 75\xB0" "C"},  // the highest-numbered processor over
      {70, {50, 70, 60, 40}, false, ""},                 // equal is not over
      {0, {150, 150, 150, 150}, false, ""},              // 0 turns the alarm off
      {-5, {150, 150, 150, 150}, false, ""},
  };
  for (const Case& c : cases) {
    // A new fixture per case, because a pending alarm would otherwise carry over into the next
    // case.
    Fixture f(ini);
    f.readings.CpuAlarm = c.alarm;
    for (int i = 0; i < 4; ++i) f.readings.Cpu.Temperatures[i] = c.temps[i];
    f.Compose();
    EXPECT_EQ(f.state.AlarmPending, c.pending) << c.line2;
    if (c.pending) {
      EXPECT_STREQ(f.state.AlarmLine1, "Alarm, TjMax= 70\xB0" "C");
      EXPECT_STREQ(f.state.AlarmLine2, c.line2);
    }
  }
}

TEST(ComposeFrame, AlarmShowsInTheSecondHalfThenThePageReturns) {
  Fixture f("[Processor]\nTemperature.00=20,0\n", 1);
  f.readings.CpuAlarm = 70;
  f.settings.Fahrenheit = true;
  // Readings arrive already in the display unit, so 50 Celsius is stored as 122. The alarm limit
  // of 70 is shown unconverted, and both texts end in F.
  f.readings.Cpu.Temperatures[0] = ToDisplayUnit(50, true);
  EXPECT_DOUBLE_EQ(f.readings.Cpu.Temperatures[0], 122);
  f.in.PageMode = 4;
  // TickNow is 1000 ms before NextGather, so the alarm is only marked pending and the date page is
  // drawn.
  tComposeResult r = f.Compose();
  EXPECT_FALSE(r.AlarmShown);
  EXPECT_TRUE(f.state.AlarmPending);
  EXPECT_STREQ(f.state.AlarmLine2, "CPU=122\xB0" "F");
  EXPECT_STREQ(f.state.AlarmLine1, "Alarm, TjMax= 70\xB0" "F");

  TLcdFrame datePage = f.frame;
  f.in.TickNow = 1600;  // 400 ms before the next gathering
  // 1600 lies inside the window. The alarm pop-up replaces the page, asks for the foreground and
  // clears the pending flag.
  r = f.Compose();
  EXPECT_TRUE(r.AlarmShown);
  EXPECT_TRUE(r.WantForeground);
  EXPECT_FALSE(f.state.AlarmPending);
  TLcdFrame alarm = f.frame;
  EXPECT_NE(std::memcmp(&alarm, &datePage, sizeof alarm), 0);
  // The expected alarm frame holds only the temperature item, right-aligned at column 20 (xRight
  // 21), under the bell pop-up; the date page's pop-up is not beneath it.
  TLcdFrame expected;
  expected.FillAll(kWhite);
  DrawLcdText(&expected, kFont5x7, 21, "122", 0);
  DrawPopup(expected, 140, 26, kFont5x7, kPopupBell, f.state.AlarmLine2, f.state.AlarmLine1);
  EXPECT_EQ(std::memcmp(&alarm, &expected, sizeof alarm), 0);

  // Cooled down: the next tick shows the date page again.
  f.readings.CpuAlarm = 130;
  // With the alarm at 130, the reading of 122 is no longer over it and nothing is pending. The
  // same tick then draws the date page again, pixel for pixel as before.
  r = f.Compose();
  EXPECT_FALSE(r.AlarmShown);
  EXPECT_FALSE(r.WantForeground);
  EXPECT_EQ(std::memcmp(&f.frame, &datePage, sizeof alarm), 0) << "same date page as before";
}

// The alarm's half second: the next gathering 0..499 ms ahead, also when the
// tick count wraps between now and the next gathering.
TEST(ComposeHelpers, AlarmHalfSecondAcrossTheWrap) {
  // InSecondHalf holds when next minus now, taken modulo 2^32, is 0..499. For example, 2000 - 1501
  // = 499 is in and 2000 - 1500 = 500 is out. 2000 - 2001 wraps to a huge value and is out. 0x100
  // - 0xFFFFFF10 wraps to 0x1F0 = 496 and is in.
  struct Case {
    uint32_t next, now;
    bool second;
  } cases[] = {
      {2000, 1000, false},        {2000, 1500, false},        {2000, 1501, true},         {2000, 2000, true},
      {2000, 2001, false},        {0x100, 0xFFFFFF10u, true}, {0x100, 0xFFFFFF00u, false}, {0x100, 0x50, true},
      {0xFFFFFF00u, 0xFFFFFD10u, true}, {0xFFFFFF00u, 0xFFFFFB00u, false}, {0, 0xFFFFFE0Du, true}, {0, 0xFFFFFE0Cu, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(InSecondHalf(c.next, c.now), c.second) << std::hex << c.next << " " << c.now;
}

TEST(ComposeFrame, GpuAlarmNeverClearsAndTakesTheFirstOver) {
  Fixture f("[NVidia]\nTemperature.00=20,0\nTemperature.01=40,0\n", 0, 2);
  f.settings.NvAlarm = 80;
  f.readings.Nv = {{85, 0, 0, 0, 0, 0, 0}, {95, 0, 0, 0, 0, 0, 0}};
  f.Compose();
  EXPECT_TRUE(f.state.AlarmPending);
  EXPECT_STREQ(f.state.AlarmLine2, "GPU= 85\xB0" "C");
  f.readings.Nv[0].Temperature = f.readings.Nv[1].Temperature = 20;
  f.Compose();
  EXPECT_TRUE(f.state.AlarmPending);
}

TEST(ComposeFrame, ValuesOfTheGpuGroup) {
  // MemClock.Multiplier scales the value: 900.5 x 2 = 1801, drawn with xRight 51. The layout holds
  // items for two adapters but the readings cover only one, so adapter 1's FanRPM item draws
  // nothing.
  Fixture f("[NVidia]\nMemClock.00=50,0\nMemClock.Multiplier=2\nFanRPM.01=100,0\n", 0, 2);
  f.readings.Nv = {{0, 0, 900.5, 0, 0, 0, 0}};  // the reader reports fewer adapters than were read
  f.Compose();
  TLcdFrame expected;
  expected.FillAll(kWhite);
  DrawLcdText(&expected, kFont5x7, 51, "1801", 0);
  EXPECT_EQ(std::memcmp(&f.frame, &expected, sizeof expected), 0);
}

TEST(ComposeFrame, PagesAndCapture) {
  // An empty INI yields no items, so each page's frame is only its pop-up.
  Fixture f("");
  f.in.ProductTitle = "Kestrani 1.0";
  f.in.ServiceText = "Service not found";
  f.in.MessageText = "Hello";
  f.readings.Cpu.RealClock = 2666.666;
  f.in.DecimalSeparator = ',';
  struct Case {
    int page;
    int w, h, font, icon;
    std::string line2, line1;
    bool foreground;
  };
  // Page 3 prints RealClock with six decimals and the comma separator, in D7x12 and a taller box.
  // Page 4 shows the fixture's date and time beside the week badge. Only page 5, the message, asks
  // for the foreground.
  const Case cases[] = {
      {1, 140, 26, kFont5x7, kPopupNoIcon, kContactLine, "Kestrani 1.0", false},
      {2, 140, 26, kFont5x7, kPopupNoIcon, "Service not found", "Kestrani 1.0", false},
      {3, 140, 30, kFontD7x12, kPopupNoIcon, "2666,666000Mhz", "Realclock", false},
      {4, 140, 26, kFont5x7, kPopupWeekBadge, "12:30:45", "31.12.26", false},
      {5, 140, 26, kFont5x7, kPopupNoIcon, "Hello", "Information", true},
  };
  for (const Case& c : cases) {
    f.in.PageMode = c.page;
    const tComposeResult r = f.Compose();
    EXPECT_EQ(r.WantForeground, c.foreground);
    TLcdFrame expected;
    expected.FillAll(kWhite);
    // The last argument, 53, is the week number the date page's badge shows for the fixture's
    // date.
    DrawPopup(expected, c.w, c.h, c.font, c.icon, c.line2, c.line1, 53);
    // The comparison runs pixel by pixel, so a failure names the page and the position.
    for (int y = 0; y < kLcdHeight; ++y)
      for (int x = 0; x < kLcdWidth; ++x)
        if (f.frame.px[y][x] != expected.px[y][x]) ADD_FAILURE() << "page " << c.page << " at " << x << "," << y;
  }
  f.in.PageMode = 0;
  f.Compose();
  // On an empty layout, page 0 draws nothing at all.
  EXPECT_EQ(InkBox(f.frame).right, -1);
  // The capture pop-up shows only the text after the path's last backslash, under "Capture:".
  DrawCapturePopup(f.frame, "C:\\Users\\me\\Pictures\\2026-12-06-014715.bmp");
  TLcdFrame expected;
  expected.FillAll(kWhite);
  DrawPopup(expected, 140, 26, kFont5x7, kPopupNoIcon, "2026-12-06-014715.bmp", "Capture:");
  EXPECT_EQ(std::memcmp(&f.frame, &expected, sizeof expected), 0);
}

TEST(ComposeHelpers, NumbersAndGathering) {
  // FormatItemNumber rounds halves to even (2.5 to 2, 3.5 to 4, -1.5 to -2). It prints -0.4 as "0"
  // with no sign and NaN as "0", and it stops huge values at 10^15.
  const std::pair<double, const char*> numbers[] = {
      {2.5, "2"}, {3.5, "4"}, {-1.5, "-2"}, {-0.4, "0"}, {2666.666, "2667"}, {0.0 / 0.0, "0"}, {1e300, "1000000000000000"},
  };
  for (auto& n : numbers) {
    char text[24];
    FormatItemNumber(n.first, text, sizeof text);
    EXPECT_STREQ(text, n.second);
  }
  Fixture f("[Processor]\nTemperature.01=10,10\n", 4);
  const double temps[4] = {50, 80, 60, 41};
  f.readings.Cpu.Temperatures.assign(temps, temps + 4);
  f.readings.CoreLoads = {10, 30};
  // CpuAverage is the mean of all four temperatures, 231 / 4 = 57.75, and the Intel value comes
  // out at 58. CpuUsage averages only the two core loads given, (10 + 30) / 2 = 20.
  FinishGathering(f.readings, kAdapterIntel);
  EXPECT_DOUBLE_EQ(f.readings.CpuAverage, 57.75);
  EXPECT_DOUBLE_EQ(f.readings.Intel, 58);
  EXPECT_DOUBLE_EQ(f.readings.CpuUsage, 20);
}

// Coordinates and bar sizes at the limits of 32 bits, in every font and for
// every element, are drawn (here: clipped away) without a signed overflow;
// the sanitizer of the native build stops the test at the first one.
TEST(ComposeFrame, CoordinatesAtTheLimitsOfInt32) {
  // Every x and y pair comes from these values: each int32 limit, the value one step inside it, 0
  // and 159.
  const char* const values[] = {"2147483647", "-2147483648", "2147483646", "-2147483647", "0", "159"};
  const char* const texts[][2] = {
      {"Common", "Date"},        {"Common", "Week"},       {"Common", "Clock"},
      {"Memory", "Usage"},       {"Processor", "Usage"},   {"Processor", "Temperature.Average"},
      {"Processor", "Frequency"}, {"Processor", "Usage.00"}, {"Processor", "Temperature.00"},
      {"Network", "UpStream"},   {"Network", "DnStream"},  {"Intel", "Temperature"},
      {"NVidia", "Usage.00"},    {"NVidia", "VRam.00"},    {"NVidia", "FanSpeed.00"},
      {"NVidia", "FanRPM.00"},   {"NVidia", "CoreClock.00"}, {"NVidia", "MemClock.00"},
      {"NVidia", "Temperature.00"}, {"ATi", "Usage.00"},   {"ATi", "FanSpeed.00"},
      {"ATi", "CoreClock.00"},   {"ATi", "MemClock.00"},   {"ATi", "Temperature.00"},
  };
  const char* const bars[][2] = {
      {"Memory", "Usage.BarGraph"},   {"Processor", "Usage.BarGraph"}, {"Processor", "Usage.BarGraph.00"},
      {"NVidia", "Usage.BarGraph.00"}, {"NVidia", "VRam.BarGraph.00"}, {"NVidia", "FanSpeed.BarGraph.00"},
      {"ATi", "Usage.BarGraph.00"},   {"ATi", "FanSpeed.BarGraph.00"},
  };
  // Readings far outside normal ranges, positive and negative, push the drawn numbers and bar
  // lengths towards the limits as well.
  const tGpuReading nv = {1e9, -1e9, 2147483647.0, 100, 100, 65535, 100};
  const tGpuReading ati = {-2147483648.0, 1e9, 1e9, 100, 0, 0, 100};
  for (int font = 0; font < kFontCount; ++font) {
    for (const char* x : values) {
      for (const char* y : values) {
        std::string ini;
        for (const auto& t : texts)
          ini += std::string("[") + t[0] + "]\n" + t[1] + "=" + x + "," + y + "\n" + t[1] + ".Font=" +
                 kFontNames[font] + "\n";
        for (const auto& b : bars)  // each style in two fonts' rounds
          ini += std::string("[") + b[0] + "]\n" + b[1] + ".Position=" + x + "," + y + "\n" + b[1] + ".Size=" + y +
                 "," + x + "\n" + b[1] + ".Style=" + std::to_string(font % 4) + "\n";
        TIniFile file(ini);
        Fixture f("", 1);
        // Replaces the fixture's empty layout with the generated one, read for one processor and
        // the Intel adapter kind with both adapter counts at 1.
        ReadLayout(file, 1, kAdapterIntel, 1, 1, f.layout, f.settings);
        f.readings.CoreLoads.assign(1, 100.0);
        f.readings.Nv.assign(1, nv);
        f.readings.Ati.assign(1, ati);
        f.readings.Memory = 100;
        f.readings.Cpu.Frequency = 2147483648.0;
        f.readings.UpStream = 1e12;
        f.Compose();
        // The second tick draws the bars at averages that differ from the first tick's.
        f.Compose();  // the bars' averages moved
      }
    }
  }
}

TEST(ComposeFrame, InvertedBackgroundAndWhiteBars) {
  // With DoInvert and a background, the white 2x1 picture comes out black and the bar is painted
  // white. Style 1 grows right from column 0.
  Fixture f("[Common]\nDoInvert=1\nClock=255,0\n[Processor]\nUsage.BarGraph.Position=0,42\nUsage.BarGraph.Size=100,2\n"
            "Usage.BarGraph.Style=1\n");
  EXPECT_TRUE(f.settings.DoInvert);
  TRgb px[2] = {kWhite, kWhite};
  const std::vector<uint8_t> bmp = EncodeBmp24(px, 2, 1);
  TBmpImage img;
  ASSERT_TRUE(DecodeBmp(bmp.data(), bmp.size(), img));
  f.in.Background = &img;
  f.readings.CpuUsage = 20;
  f.Compose();  // average 10: 10 pixels wide, rows 41..42, white
  EXPECT_EQ(f.frame.Get(0, 0), kBlack);
  EXPECT_EQ(f.frame.Get(2, 0), kWhite);
  // Clearing the two picture pixels must leave no ink anywhere, which shows the bar and everything
  // else stayed white.
  f.frame.Set(0, 0, kWhite);
  f.frame.Set(1, 0, kWhite);
  EXPECT_EQ(InkBox(f.frame).right, -1);
}

// The elements go onto the frame in a fixed order: processor 0's temperature,
// then its load bar, then the mean temperature. The bar paints over the
// number drawn before it, and the number drawn after it inverts the bar.
TEST(ComposeFrame, BarCoversTheEarlierNumberAndTheLaterNumberInvertsIt) {
  const std::string before = "Temperature.00=40,10\nTemperature.Font.00=D7x10\n";
  const std::string bar = "Usage.BarGraph.Position.00=20,25\nUsage.BarGraph.Size.00=30,12\nUsage.BarGraph.Style.00=90\n";
  // The first number covers rows 10..19, the style-90 bar rows 14..25, and the average rows
  // 19..28.
  const std::string after = "Temperature.Average=50,19\nTemperature.Average.Font=D7x10\n";
  // The frame of the given elements of the layout, the bar full.
  auto compose = [](const std::string& keys) {
    Fixture f("[Processor]\n" + keys, 1);
    f.readings.Cpu.Temperatures[0] = 88;
    f.readings.CpuAverage = 88;
    f.readings.CoreLoads[0] = 100;
    // Presetting UsageBars to 100 with a reading of 100 keeps the average, and so the bar, at full
    // length.
    f.state.UsageBars.assign(1, 100);
    f.Compose();
    return f.frame;
  };
  const TLcdFrame textBefore = compose(before), barOnly = compose(bar), textAfter = compose(after);
  const TLcdFrame all = compose(before + bar + after);
  int coveredInk = 0, invertedBar = 0;
  for (int y = 0; y < kLcdHeight; ++y)
    for (int x = 0; x < kLcdWidth; ++x) {
      const bool inBar = barOnly.px[y][x] == kBlack;
      const bool inkBefore = textBefore.px[y][x] == kBlack, inkAfter = textAfter.px[y][x] == kBlack;
      // The bar replaces earlier ink, while later ink inverts whatever lies under it. So the
      // expected pixel is black where the bar or the first number is black, flipped wherever the
      // second number has ink.
      const TRgb expected = (inBar || inkBefore) != inkAfter ? kBlack : kWhite;
      coveredInk += inBar && inkBefore && !inkAfter;
      invertedBar += inBar && inkAfter;
      ASSERT_EQ(all.px[y][x], expected) << "x " << x << ", y " << y;
    }
  EXPECT_GT(coveredInk, 10);  // the bar lies over the first number
  EXPECT_GT(invertedBar, 10);  // the second number lies over the bar
}

}  // namespace
