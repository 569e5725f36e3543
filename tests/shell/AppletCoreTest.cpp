// The applet core driven tick by tick without Windows: gathering turns
// across the tick count's wrap, the processor source, a page change, a
// capture, a lost and a found LCD, and the INI keys the menu writes back.
#include "applet/shell/AppletCore.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "applet/lcd/IniFile.h"
#include "applet/shell/Tick.h"

namespace {

// Fixed readings that change with every gathering, and a count of them.
class TFakeSources : public tAppletSources {
 public:
  bool ReadSampler(tBlockReadings& reading, double* temperatures, size_t count, uint32_t& signature,
                   double& tjMax) override {
    if (!sampler) return false;
    for (size_t i = 0; i < count; ++i) temperatures[i] = 50.0 + static_cast<double>(i);
    reading.CpuClock = 3000;
    reading.TscClock = 3300;
    reading.Generation = 12;
    signature = 0x00A20F10;
    tjMax = 95;
    return true;
  }
  void ReadServiceBlock(tLcdReadings&, const tLcdSettings&, std::string& serviceText) override {
    serviceText = "Service not found";
  }
  void UpdateGpus() override { ++gatherings; }
  double MemoryLoad() override { return 10.0 * gatherings; }
  void NetworkRates(uint32_t interfaceIndex, double& down, double& up) override {
    measuredInterface = interfaceIndex;
    down = 100, up = 200;
  }
  void CoreLoads(double* loads, size_t count) override {
    for (size_t i = 0; i < count; ++i) loads[i] = 20.0 * static_cast<double>(i);
  }
  void ReadGpus(std::vector<tGpuReading>& nv, std::vector<tGpuReading>&) override { nv.assign(1, gpu); }

  bool sampler = false;
  int gatherings = 0;
  uint32_t measuredInterface = 0;
  tGpuReading gpu{70, 1500, 900, 40, 0, 0, 30};
};

struct TCoreRun {
  tAppletCore core;
  TFakeSources sources;
  uint32_t now = 0xFFFFF000u;  // a few seconds before the tick count wraps

  explicit TCoreRun(const std::string& ini) {
    core.SetDisplayAdapter("NVIDIA GeForce");
    core.ReadLayout(TIniFile(ini), 2, 1, 0);
    core.LcdLibraryFound = true;
  }
  const tTickActions& Tick() {
    tTickInput in;
    in.Now = now;
    in.LocalTime = TDateTimeParts{2026, 12, 31, 12, 30, 45, 0};
    in.ProductTitle = "Kestrani";
    const tTickActions& answer = core.Tick(in, sources);
    now += kRenderInterval;
    return answer;
  }
};

constexpr char kLayout[] =
    "[Common]\nClock=158,1\n[Memory]\nUsage=40,10\n[Processor]\nAlarm=-5\nTemperature.00=20,20\n"
    "[NVidia]\nTemperature.00=80,10\nMemClock.00=120,10\n";

TEST(AppletCore, GathersOncePerSecondAcrossTheWrap) {
  TCoreRun run(kLayout);
  std::vector<double> memory;
  for (int i = 0; i < 40; ++i) {
    run.Tick();
    memory.push_back(run.core.Readings.Memory);
  }
  EXPECT_EQ(run.sources.gatherings, 10);
  EXPECT_EQ(memory[0], 10);
  EXPECT_EQ(memory[3], 10);
  EXPECT_EQ(memory[4], 20);
  EXPECT_EQ(memory[39], 100);
  EXPECT_LT(run.now, 0x10000u) << "the run crossed the wrap";
  EXPECT_EQ(run.core.Readings.CpuUsage, 10);  // loads 0 and 20
  EXPECT_EQ(run.core.Readings.UpStream, 200);
  EXPECT_EQ(run.core.Readings.Nv.size(), 1u);
  EXPECT_EQ(run.core.ServiceText, "Service not found");

  // The next gathering measures the interface the menu chose.
  run.core.ChooseNetwork(17);
  for (int i = 0; i < 4; ++i) run.Tick();
  EXPECT_EQ(run.sources.measuredInterface, 17u);
}

// The sampler's second: temperatures in the display unit, the negative
// alarm counting down from its TjMax, the clock by its generation.
TEST(AppletCore, SamplerGivesTheProcessorFigures) {
  TCoreRun run(kLayout);
  run.sources.sampler = true;
  run.core.ToggleFahrenheit();
  run.Tick();
  EXPECT_EQ(run.core.ServiceText, kInternalServiceText);
  EXPECT_EQ(run.core.Readings.Cpu.Temperatures, (std::vector<double>{122, 123.8}));
  EXPECT_EQ(run.core.Readings.CpuAlarm, 194);  // 90 degrees C in degrees F
  EXPECT_EQ(run.core.Readings.Cpu.RealClock, 3300);
  EXPECT_EQ(run.core.Readings.Cpu.Signature, 0x00A20F10u);
}

// Button 4 moves to the next page; the message page asks for the LCD and
// keeps it; the page before it hands the foreground back.
TEST(AppletCore, PagesAndTheForeground) {
  TCoreRun run(kLayout);
  const TLcdFrame page0 = *run.Tick().Frame;
  EXPECT_EQ(run.core.PressButtons(8), kButtonNothing);
  EXPECT_EQ(run.core.PageMode.load(), 1);
  const tTickActions& page1 = run.Tick();
  EXPECT_NE(std::memcmp(page1.Frame, &page0, sizeof page0), 0);
  EXPECT_FALSE(page1.AskForeground);
  EXPECT_TRUE(page1.HandBackForeground);
  run.core.PageMode = 5;
  const tTickActions& message = run.Tick();
  EXPECT_TRUE(message.AskForeground);
  EXPECT_FALSE(message.HandBackForeground);
  EXPECT_EQ(run.core.PressButtons(12), kButtonClose);
}

// A capture is answered on every tick of its second with the frame as
// composed; the frame sent carries the notice over it. Then it is over.
TEST(AppletCore, CaptureForOneSecond) {
  TCoreRun run(kLayout);
  run.Tick();
  run.core.StartCapture("C:\\Pictures\\2026-12-31-123045.bmp", run.now + kCaptureShowTime);
  int captures = 0;
  for (int i = 0; i < 8; ++i) {
    const tTickActions& answer = run.Tick();
    if (!answer.Capture) continue;
    ++captures;
    EXPECT_EQ(answer.CapturePath, "C:\\Pictures\\2026-12-31-123045.bmp");
    TLcdFrame noticed = *answer.Capture;
    DrawCapturePopup(noticed, answer.CapturePath);
    EXPECT_EQ(std::memcmp(&noticed, answer.Frame, sizeof noticed), 0);
    EXPECT_NE(std::memcmp(answer.Capture, answer.Frame, sizeof noticed), 0);
  }
  EXPECT_EQ(captures, 5);
  EXPECT_TRUE(run.core.CapturePath.empty());
}

// Every tick asks to bind until a binding exists; a lost binding (standby,
// shutdown) is asked for again, except between a suspend and the resume.
TEST(AppletCore, BindingLostAndFound) {
  TCoreRun run(kLayout);
  EXPECT_TRUE(run.Tick().BindLcd);
  EXPECT_TRUE(run.Tick().BindLcd);  // the LCD could not be opened
  EXPECT_FALSE(run.core.LcdBound());  // HideTrayIcon is off
  EXPECT_FALSE(run.Tick().BindLcd);
  run.core.Suspended = true;
  run.core.LcdReleased();
  EXPECT_FALSE(run.Tick().BindLcd);
  run.core.Suspended = false;
  EXPECT_TRUE(run.Tick().BindLcd);
  run.core.LcdLibraryFound = false;
  EXPECT_FALSE(run.Tick().BindLcd);
}

TEST(AppletCore, StartAndMenuWriteBack) {
  tAppletCore core;
  const tIniWrite device = core.SetDisplayAdapter("ATI Radeon");
  EXPECT_EQ(device.Section + "/" + device.Key + "=" + device.Value, "Debug/DisplayDevice=ATI Radeon");
  EXPECT_TRUE(core.WantsAtiReader());
  EXPECT_FALSE(core.WantsNvReader());
  const std::vector<tIniWrite> counts = core.ReadLayout(TIniFile("[Common]\nClock=1,1\nDoInvert=1\n"), 4, 0, 2);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0].Key + "=" + counts[0].Value, "AtiGPU.NumberOfAdapters=2");
  EXPECT_EQ(core.Readings.Cpu.Temperatures.size(), 4u);
  EXPECT_EQ(core.Readings.CoreLoads.size(), 4u);
  const struct {
    tIniIntegerWrite write;
    const char* expected;
  } writes[] = {
      {core.ToggleInvert(), "Common/DoInvert=0"},
      {core.ToggleFahrenheit(), "Common/Fahrenheit=1"},
      {core.ChooseNetwork(17), "NetWork/Index=17"},
  };
  for (const auto& w : writes)
    EXPECT_EQ(w.write.Section + "/" + w.write.Key + "=" + std::to_string(w.write.Value), w.expected);
  EXPECT_FALSE(core.Settings.DoInvert);
  EXPECT_TRUE(core.Settings.Fahrenheit);
  EXPECT_EQ(core.Settings.NetworkIndex, 17);
  EXPECT_EQ(tAppletCore::ChooseCpuSource(true), kCpuFromSampler);
  EXPECT_EQ(tAppletCore::ChooseCpuSource(false), kCpuFromService);
}

}  // namespace
