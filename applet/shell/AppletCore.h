// The running applet as plain code: what the user configured (layout and
// settings, read once at start), what was measured (the readings), the page,
// alarm and capture state, the LCD binding's state, and the one tick that
// gathers, composes and answers what the platform must do. The window's
// code feeds it the Windows values and carries out its answers; the tests
// drive it with their own sources.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "applet/lcd/Bmp.h"
#include "applet/lcd/Buttons.h"
#include "applet/lcd/Compose.h"
#include "applet/lcd/DatePattern.h"
#include "applet/lcd/G15Unit.h"
#include "applet/lcd/IniSource.h"
#include "applet/lcd/Layout.h"
#include "applet/lcd/LcdFrame.h"
#include "applet/lcd/Readings.h"
#include "applet/shell/ShellRules.h"
#include "service/HardwareBlock.h"

// What a gathering reads: the processor source, the graphics readers, the
// memory and network meters and the processor loads. The window's code
// implements it on the readers and system calls; a test on fixed values.
class tAppletSources {
 public:
  virtual ~tAppletSources() = default;
  // The in-process sampler's last second, when a sampler runs and has one:
  // its clocks and generation into reading, the temperatures of count
  // processors (degrees C), its signature and TjMax. False sends the
  // gathering to the service's block.
  virtual bool ReadSampler(tBlockReadings& reading, double* temperatures, size_t count, uint32_t& signature,
                           double& tjMax) = 0;
  // One reading of the service's block into readings, or "Service not found".
  virtual void ReadServiceBlock(tLcdReadings& readings, const tLcdSettings& settings,
                                std::string& serviceText) = 0;
  // The graphics readers refresh (once a second).
  virtual void UpdateGpus() = 0;
  virtual double MemoryLoad() = 0;
  virtual void NetworkRates(uint32_t interfaceIndex, double& down, double& up) = 0;
  // count >= 1 loads, percent per logical processor.
  virtual void CoreLoads(double* loads, size_t count) = 0;
  // The readers' current values, one entry per adapter (every tick); a
  // maker without a reader leaves its list as it is.
  virtual void ReadGpus(std::vector<tGpuReading>& nv, std::vector<tGpuReading>& ati) = 0;
};

// What the platform passes to a tick besides the sources.
struct tTickInput {
  uint32_t Now = 0;  // tick count, ms
  TDateTimeParts LocalTime;
  const TDateLocale* Locale = nullptr;  // none: DefaultDateLocale()
  char DecimalSeparator = '.';
  std::string_view ProductTitle;
  bool PreviewVisible = false;  // the window shows the preview
};

// A tick's answer, carried out in this order: ask for the LCD's foreground
// (when bound), save the capture, bind, send the frame (and hand the
// foreground back), paint the preview.
struct tTickActions {
  const TLcdFrame* Frame = nullptr;  // the frame to send and preview
  bool AskForeground = false;        // the alarm or the message page wants the LCD
  const TLcdFrame* Capture = nullptr;  // to be saved under CapturePath when no such file exists
  std::string_view CapturePath;
  bool BindLcd = false;             // the library was found, no binding exists, no standby
  bool HandBackForeground = false;  // after the send, when the binding holds the foreground
  bool PaintPreview = false;
};

// Where the processor figures come from.
enum tCpuSource { kCpuFromSampler, kCpuFromService };

class tAppletCore {
 public:
  // Start-up, in this order: the display adapter, the layout, the CPU source.
  // The adapter kind from the primary display's description; its Debug key.
  tIniWrite SetDisplayAdapter(const std::string& deviceString);
  bool WantsNvReader() const { return AdapterKind == kAdapterNvidia; }
  bool WantsAtiReader() const { return AdapterKind == kAdapterAti; }
  // Reads the layout and settings for cpuCount processors and the adapters
  // the readers found, and sizes the readings; answers the Debug keys of the
  // adapter counts.
  std::vector<tIniWrite> ReadLayout(const TIniSource& ini, int32_t cpuCount, int nvAdapters,
                                    int atiAdapters);
  // The in-process sampler when elevated, the service's block otherwise.
  static tCpuSource ChooseCpuSource(bool elevated) { return elevated ? kCpuFromSampler : kCpuFromService; }
  // The sampler was made: a negative alarm counts down from its TjMax.
  void SamplerStarted(double tjMax) { UpdateCpuAlarm(Settings, Readings, tjMax); }

  // The tray menu's setting changes, each with the key it writes back.
  tIniIntegerWrite ToggleInvert();
  tIniIntegerWrite ToggleFahrenheit();
  tIniIntegerWrite ChooseNetwork(uint32_t interfaceIndex);

  // A soft-button press: the next page, and what the window must do.
  tLcdButtonAction PressButtons(uint32_t buttons);
  // A capture chosen now, shown (and saved) until the deadline.
  void StartCapture(const std::string& path, uint32_t deadline);

  // The binding was made (true: the tray icon goes, as configured) or let go.
  bool LcdBound();
  void LcdReleased() { Bound = false; }

  // One tick of the renderer: the gathering when its turn has come, the
  // readers' current values, the composition, the capture notice, and the
  // answer. The answer's pointers stay valid until the next tick.
  const tTickActions& Tick(const tTickInput& in, tAppletSources& sources);
  // The last tick's frame (black before the first), for repainting.
  const TLcdFrame& LastFrame() const { return frame_; }

  // Configured, read once.
  tLcdLayout Layout;
  tLcdSettings Settings;
  TBmpImage BackgroundImage;  // empty when no picture could be read
  tAdapterKind AdapterKind = kAdapterNone;
  int32_t CpuCount = 0;  // logical processors
  bool LcdLibraryFound = false;

  // Measured.
  tLcdReadings Readings;
  std::string ServiceText;  // where the processor figures come from

  // Pages, alarm, capture.
  std::atomic<int32_t> PageMode{0};  // 0..5, the pop-up page
  std::string MessageText;           // the text of WM_COPYDATA
  tRenderState RenderState;
  uint32_t CaptureDeadline = 0;
  std::string CapturePath;

  // The schedule and the binding.
  uint32_t NextGather = 0;
  bool Gathered = false;  // false until the first gathering
  bool Bound = false;      // an LCD binding exists
  bool Suspended = false;  // between a suspend and the resume

 private:
  void Gather(tAppletSources& sources);

  TLcdFrame frame_{};
  TLcdFrame captureFrame_{};
  std::vector<double> samplerTemperatures_;
  tTickActions actions_;
};

// The LCD's part of a tick's answer on a binding: the frame sent with the
// renderer's priority, then the foreground handed back when due.
void SendTickFrame(TLcdG15& lcd, const tTickActions& actions);
