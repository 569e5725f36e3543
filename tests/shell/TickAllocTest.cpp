// The applet core's tick allocates nothing once the first ticks have sized
// the kept buffers: the schedule, the gathering (loads, the service's
// reading, the processor alarm), the composition, the capture, the send to
// the LCD through the binding and the preview's stretch. Global operator new
// counts every allocation of this program.
#include <gtest/gtest.h>

#include "tests/common/AllocationCounter.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "applet/lcd/G15Unit.h"
#include "applet/lcd/IniFile.h"
#include "applet/lcd/Stretch.h"
#include "applet/shell/AppletCore.h"
#include "applet/shell/Tick.h"
#include "common/CpuLoad.h"

namespace {

// The system's load query: a clock and idle times that move every call.
int64_t gClock = 1'000'000'000;
int32_t KES_STDCALL FakeQuery(uint32_t infoClass, void* buffer, uint32_t length, uint32_t*) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  if (infoClass == kSystemTimeOfDayInformation) {
    gClock += 10'000'000;
    std::memcpy(bytes + 8, &gClock, 8);
    return 0;
  }
  for (uint32_t at = 0; at + kProcessorPerformanceRecordSize <= length; at += kProcessorPerformanceRecordSize) {
    const int64_t idle = gClock / 2;
    std::memcpy(bytes + at, &idle, 8);
  }
  return 0;
}

// The LCD library: counts the frames it is sent and keeps the last one.
int gFrames = 0;
uint8_t gLastFrame[kLcdPixels];
int32_t KES_LGLCD_CDECL Ok() { return 0; }
int32_t KES_LGLCD_CDECL Connect(TLgLcdConnectContext* c) {
  c->connection = 1;
  return 0;
}
int32_t KES_LGLCD_CDECL Enumerate(int32_t, int32_t, void*) { return 0; }
int32_t KES_LGLCD_CDECL Open(TLgLcdOpenContext* o) {
  o->device = 2;
  return 0;
}
int32_t KES_LGLCD_CDECL Close(int32_t) { return 0; }
int32_t KES_LGLCD_CDECL Update(int32_t, const TLgLcdBitmap* b, uint32_t) {
  ++gFrames;
  std::memcpy(gLastFrame, b->pixels, sizeof gLastFrame);
  return 0;
}
int32_t KES_LGLCD_CDECL Foreground(int32_t, int32_t) { return 0; }

// The sources: the service's block (no sampler runs), the load meter on the
// fake query, fixed memory and network figures.
class TBlockSources : public tAppletSources {
 public:
  explicit TBlockSources(int processors) : meter(&FakeQuery), processors_(processors) {
    reading.RecordSize = 316;
    reading.VersionMS = 0x000A0014;  // "Service 10.20.300.4000": longer than a string's inline storage
    reading.VersionLS = 0x012C0FA0;
    reading.TjMax = 100;
    reading.CpuClock = 3600;
    for (int i = 0; i < processors; ++i) reading.Temperatures[i] = 90 + 3 * i;  // the last one over 95
  }
  bool ReadSampler(tBlockReadings&, double*, size_t, uint32_t&, double&) override { return false; }
  void ReadServiceBlock(tLcdReadings& readings, const tLcdSettings& settings, std::string& serviceText) override {
    ApplyServiceReading(reading, settings, readings, serviceText);
  }
  void UpdateGpus() override {}
  double MemoryLoad() override { return 42; }
  void NetworkRates(uint32_t, double& down, double& up) override { down = 2048, up = 512; }
  void CoreLoads(double* loads, size_t) override { meter.GetCpuUsage(processors_, loads); }
  void ReadGpus(std::vector<tGpuReading>&, std::vector<tGpuReading>&) override {}

  tBlockReading reading;
  tLoadMeter meter;

 private:
  int processors_;
};

TEST(AppletTick, NoAllocationOnTheTick) {
  constexpr int kProcessors = 4;
  TIniFile ini(
      "[Common]\nDate=42,1\nClock=158,1\n"
      "[Processor]\nAlarm=-5\nTemperature.00=20,10\nTemperature.03=40,10\nUsage.00=60,10\n"
      "Usage.BarGraph.Position.00=5,40\nUsage.BarGraph.Size.00=20,4\nFrequency=90,10\n"
      "[Network]\nUpStream=120,20\nDnStream=158,20\n");
  tAppletCore core;
  core.ReadLayout(ini, kProcessors, 0, 0);
  core.Settings.Fahrenheit = true;
  core.PageMode = 2;
  core.LcdLibraryFound = true;
  TBlockSources sources(kProcessors);
  uint32_t now = 0xFFFFFE00u;
  core.StartCapture("C:\\Pictures\\2026-12-10-151500.bmp", now + kCaptureShowTime);

  TLgLcdLibrary library;
  library.api = {&Ok, &Ok, &Connect, nullptr, &Enumerate, &Open, &Close, &Update, nullptr, &Foreground};
  TLcdG15 lcd(library, "Kestrani", true, false, true);
  ASSERT_EQ(lcd.Device, 2);
  std::vector<uint8_t> preview;
  const int previewWidth = 320, previewHeight = 86;
  const size_t stride = previewWidth * 3;
  int captures = 0;

  // The window's part of a tick: the answer carried out as the applet does.
  auto tick = [&](uint32_t at) {
    tTickInput in;
    in.Now = at;
    in.LocalTime = TDateTimeParts{2026, 12, 10, 15, 15, 0, 0};
    in.PreviewVisible = true;
    const tTickActions& answer = core.Tick(in, sources);
    if (answer.AskForeground) lcd.SetForeground(1);
    if (answer.Capture) ++captures;
    if (answer.BindLcd) core.LcdBound();
    SendTickFrame(lcd, answer);
    if (answer.PaintPreview) {
      preview.resize(stride * previewHeight);
      StretchFrame(*answer.Frame, preview.data(), previewWidth, previewHeight, stride);
    }
  };

  // Ticks every 250 ms across the tick count's wrap: the first second sizes
  // what is kept (fonts, strings, buffers), the rest must allocate nothing.
  for (int i = 0; i < 4; ++i, now += kRenderInterval) tick(now);
  const long before = AllocationCount();
  for (int i = 0; i < 12; ++i, now += kRenderInterval) tick(now);
  EXPECT_EQ(AllocationCount() - before, 0);
  EXPECT_EQ(gFrames, 16);
  EXPECT_EQ(captures, 5);  // the capture is saved on every tick of its second
  EXPECT_EQ(core.ServiceText, "Service 10.20.300.4000");
  EXPECT_EQ(core.Readings.CpuAlarm, 203);  // 95 degrees C in degrees F
  EXPECT_TRUE(core.CapturePath.empty());   // the capture ended with its second
}

}  // namespace
