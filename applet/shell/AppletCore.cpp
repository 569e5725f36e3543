/*
 * Carries out the applet core's start-up, its setting and button changes, and its per-tick work.
 * Start-up sets the adapter kind, then reads the layout and sizes the readings by the processor
 * count. Setting changes flip state and return the ini key to write back. Tick runs Gather when
 * its turn comes, copies the GPU readings, composes the frame and fills actions_, which the window
 * carries out. SendTickFrame is the LCD's share of that answer.
 */
#include "applet/shell/AppletCore.h"

#include "applet/shell/ShellRules.h"
#include "applet/shell/Tick.h"

// The raw description is returned for the Debug key, while only its derived kind is kept.
tIniWrite tAppletCore::SetDisplayAdapter(const std::string& deviceString) {
  AdapterKind = AdapterKindFromName(deviceString);
  return {"Debug", "DisplayDevice", deviceString};
}

std::vector<tIniWrite> tAppletCore::ReadLayout(const TIniSource& ini, int32_t cpuCount, int nvAdapters,
                                               int atiAdapters) {
  // A negative or zero count becomes 0, leaving the readings empty, so Gather skips the core
  // loads.
  CpuCount = cpuCount > 0 ? cpuCount : 0;
  ::ReadLayout(ini, CpuCount, AdapterKind, nvAdapters, atiAdapters, Layout, Settings);
  Readings.Cpu.Temperatures.assign(static_cast<size_t>(CpuCount), 0.0);
  Readings.CoreLoads.assign(static_cast<size_t>(CpuCount), 0.0);
  // This is the buffer ReadSampler fills; its size tells the sampler how many processors to
  // report.
  samplerTemperatures_.assign(static_cast<size_t>(CpuCount), 0.0);
  // TjMax is not known yet and is passed as 0; SamplerStarted and each sampler gathering set it
  // again.
  UpdateCpuAlarm(Settings, Readings, 0);
  std::vector<tIniWrite> writes;
  // A count is written only when positive, so an ATI count of -1 writes no key.
  if (nvAdapters > 0) writes.push_back({"Debug", "NvGPU.NumberOfAdapters", std::to_string(nvAdapters)});
  if (atiAdapters > 0) writes.push_back({"Debug", "AtiGPU.NumberOfAdapters", std::to_string(atiAdapters)});
  return writes;
}

tIniIntegerWrite tAppletCore::ToggleInvert() {
  Settings.DoInvert = !Settings.DoInvert;
  return {"Common", "DoInvert", Settings.DoInvert ? 1 : 0};
}

tIniIntegerWrite tAppletCore::ToggleFahrenheit() {
  Settings.Fahrenheit = !Settings.Fahrenheit;
  return {"Common", "Fahrenheit", Settings.Fahrenheit ? 1 : 0};
}

tIniIntegerWrite tAppletCore::ChooseNetwork(uint32_t interfaceIndex) {
  Settings.NetworkIndex = static_cast<int32_t>(interfaceIndex);
  return {"NetWork", "Index", static_cast<int>(interfaceIndex)};
}

tLcdButtonAction tAppletCore::PressButtons(uint32_t buttons) {
  // The next page follows from the current page and the pressed buttons.
  const tLcdButtonResult result = OnLcdButtons(PageMode.load(), buttons);
  PageMode.store(result.PageMode);
  return result.Action;
}

void tAppletCore::StartCapture(const std::string& path, uint32_t deadline) {
  CapturePath = path;
  CaptureDeadline = deadline;
}

// Setting Bound stops later ticks from asking to bind again.
bool tAppletCore::LcdBound() {
  Bound = true;
  return Settings.HideTrayIcon;
}

// Once a second: the processor source, the graphics readers, memory,
// network and the processor loads, then the means.
void tAppletCore::Gather(tAppletSources& sources) {
  tBlockReadings reading;
  uint32_t signature = 0;
  double tjMax = 0;
  if (sources.ReadSampler(reading, samplerTemperatures_.data(), samplerTemperatures_.size(), signature, tjMax)) {
    ServiceText.assign(kInternalServiceText);
    reading.ProcessorCount = static_cast<int>(samplerTemperatures_.size());
    // The reading points at the buffer just filled, using its size as the processor count.
    reading.Temperatures = samplerTemperatures_.data();
    ApplySamplerReading(reading, signature, Settings.Fahrenheit, Readings.Cpu);
    // The threshold follows the unit the temperatures were just given in.
    UpdateCpuAlarm(Settings, Readings, tjMax);
  } else {
    sources.ReadServiceBlock(Readings, Settings, ServiceText);
  }
  sources.UpdateGpus();
  Readings.Memory = sources.MemoryLoad();
  sources.NetworkRates(static_cast<uint32_t>(Settings.NetworkIndex), Readings.DnStream, Readings.UpStream);
  // Core loads are asked for only when there is at least one processor, as the source requires.
  if (!Readings.CoreLoads.empty()) sources.CoreLoads(Readings.CoreLoads.data(), Readings.CoreLoads.size());
  FinishGathering(Readings, AdapterKind);
}

const tTickActions& tAppletCore::Tick(const tTickInput& in, tAppletSources& sources) {
  // Gathering happens only on ticks where TakeGatherTurn answers true, but the GPU readings are
  // copied on every tick.
  if (TakeGatherTurn(in.Now, NextGather, Gathered)) Gather(sources);
  sources.ReadGpus(Readings.Nv, Readings.Ati);

  tComposeInput compose;
  compose.Background = &BackgroundImage;
  compose.Now = in.LocalTime;
  compose.Locale = in.Locale;
  compose.DecimalSeparator = in.DecimalSeparator;
  compose.TickNow = in.Now;
  compose.NextGather = NextGather;
  compose.PageMode = PageMode.load();
  compose.ProductTitle = in.ProductTitle;
  compose.ServiceText = ServiceText;
  compose.MessageText = MessageText;
  const tComposeResult composed = ComposeFrame(frame_, Layout, Settings, Readings, RenderState, compose);

  // Reset so that flags and pointers from the previous tick do not carry over.
  actions_ = tTickActions();
  actions_.Frame = &frame_;
  actions_.AskForeground = composed.WantForeground;
  // The capture is the frame as composed; the notice goes on the LCD only.
  if (CaptureShowing(CapturePath, CaptureDeadline, in.Now)) {
    // The copy is taken before the pop-up is drawn, so the saved image lacks the notice.
    captureFrame_ = frame_;
    actions_.Capture = &captureFrame_;
    actions_.CapturePath = CapturePath;
    DrawCapturePopup(frame_, CapturePath);
  }
  // While the LCD cannot be opened, every tick tries again; between a
  // suspend and the resume the LCD is left alone.
  actions_.BindLcd = LcdLibraryFound && !Bound && !Suspended;
  actions_.HandBackForeground = ShouldReleaseForeground(true, RenderState.AlarmPending, PageMode.load());
  actions_.PaintPreview = in.PreviewVisible;
  return actions_;
}

void SendTickFrame(TLcdG15& lcd, const tTickActions& actions) {
  // The canvas points at the core's frame only for this send and is cleared afterwards.
  lcd.Canvas = actions.Frame;
  lcd.UpdateFromCanvas(kLcdPriority);
  lcd.Canvas = nullptr;
  if (actions.HandBackForeground && lcd.Foreground) lcd.SetForeground(0);
}
