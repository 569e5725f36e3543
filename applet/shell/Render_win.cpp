#include "applet/shell/Render_win.h"

#include <vector>

#include "applet/lcd/Stretch.h"
#include "applet/sensors/NetMeter_win.h"
#include "applet/shell/Applet_win.h"
#include "applet/shell/Capture_win.h"
#include "applet/shell/Locale_win.h"
#include "applet/shell/ServiceLink_win.h"
#include "applet/shell/SysUtils_win.h"
#include "applet/shell/TrayMenu_win.h"
#include "applet/shell/WindowRules.h"
#include "common/DecimalSeparator_win.h"

namespace {

// The preview's pixels, kept between ticks so that a tick allocates nothing.
std::vector<uint8_t> PreviewPixels;

// "lgLcdWrapper.dll", kept loaded from the first attempt to bind until the
// binding is let go: while the LCD cannot be opened, every tick tries again,
// and a library loaded and unloaded four times a second for weeks would
// leave behind whatever one load does not give back.
TLgLcdLibrary LcdLibrary;

// The sources of a gathering: the in-process sampler, the service's block,
// the graphics readers and the meters.
class TWindowsSources : public tAppletSources {
 public:
  bool ReadSampler(tBlockReadings& reading, double* temperatures, size_t count, uint32_t& signature,
                   double& tjMax) override {
    if (!CpuThread || CpuThread->GetGeneration() == 0) return false;
    reading = SamplerReadings(*CpuThread, temperatures, static_cast<int>(count));
    signature = CpuThread->Signature;
    tjMax = reading.TjMax;
    return true;
  }
  void ReadServiceBlock(tLcdReadings& readings, const tLcdSettings& settings, std::string& serviceText) override {
    ::ReadServiceBlock(readings, settings, serviceText);
  }
  void UpdateGpus() override {
    if (NvReader) NvReader->Update();
    if (AtiReader) AtiReader->Update();
  }
  double MemoryLoad() override { return GetMemoryLoad(); }
  void NetworkRates(uint32_t interfaceIndex, double& down, double& up) override {
    GetNetworkRates(interfaceIndex, down, up);
  }
  void CoreLoads(double* loads, size_t) override { GetCpuUsage(loads); }
  void ReadGpus(std::vector<tGpuReading>& nv, std::vector<tGpuReading>& ati) override {
    if (NvReader) {
      nv.resize(NvReader->AdapterCount);
      for (uint32_t a = 0; a < NvReader->AdapterCount; ++a) nv[a] = NvReader->GetReading(a);
    }
    if (AtiReader && AtiReader->AdapterCount > 0) {
      ati.resize(static_cast<size_t>(AtiReader->AdapterCount));
      for (uint32_t a = 0; a < ati.size(); ++a) ati[a] = AtiReader->GetReading(a);
    }
  }
};

TWindowsSources Sources;

TDateTimeParts LocalNow() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

// Runs on the LCD library's thread: the press goes to the window, which
// handles it on its own thread.
void PostLcdButtons(uint32_t buttons) {
  PostMessageA(AppletWindow, kLcdButtonsMessage, buttons, 0);
}

// The binding; one that opened no device is dropped and tried again on the
// next tick.
void BindLcd() {
  if (!LcdLibrary.module) LcdLibrary = LoadLgLcdWrapper(LcdLibraryPath);
  LcdBinding.reset(new TLcdG15(LcdLibrary, ProductTitle.c_str(), true, false, true));
  if (LcdBinding->Device == -1) {
    LcdBinding.reset();
    return;
  }
  if (Core.LcdBound()) HideTrayIconForLcd();
  LcdBinding->OnSoftButtons = PostLcdButtons;
  LcdBinding->OnConfigure = nullptr;
  LcdBinding->Clear();
}

// The frame enlarged to the client area, painted through the given device
// context and no other GDI object.
void PaintFrame(HWND window, HDC dc, const TLcdFrame& frame) {
  RECT client;
  if (!GetClientRect(window, &client)) return;
  const int width = client.right - client.left, height = client.bottom - client.top;
  if (width <= 0 || height <= 0) return;
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  PreviewPixels.resize(stride * static_cast<size_t>(height));
  StretchFrame(frame, PreviewPixels.data(), width, height, stride);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, PreviewPixels.data(), &info, DIB_RGB_COLORS);
}

void PaintPreview(HWND window, const TLcdFrame& frame) {
  HDC dc = GetDC(window);
  if (!dc) return;
  PaintFrame(window, dc, frame);
  ReleaseDC(window, dc);
}

}  // namespace

void CALLBACK RenderTick(HWND window, UINT, UINT_PTR, DWORD now) {
  tTickInput in;
  in.Now = now;
  in.LocalTime = LocalNow();
  in.Locale = &UserDateLocale();
  in.DecimalSeparator = UserDecimalSeparator();
  in.ProductTitle = ProductTitle;
  in.PreviewVisible = window && IsWindowVisible(window);
  const tTickActions& tick = Core.Tick(in, Sources);

  if (tick.AskForeground && LcdBinding) LcdBinding->SetForeground(1);
  if (tick.Capture) WriteCapture(*tick.Capture, tick.CapturePath);
  if (tick.BindLcd) BindLcd();
  if (LcdBinding) SendTickFrame(*LcdBinding, tick);
  if (tick.PaintPreview) PaintPreview(window, *tick.Frame);
}

void HandleLcdButtons(HWND window, uint32_t buttons) {
  switch (Core.PressButtons(buttons)) {
    case kButtonToggleWindow:
      SendMessageA(window, WM_COMMAND, kCmdShowWindow, 0);
      break;
    case kButtonCapture:
      StartCapture();
      break;
    case kButtonClose:
      PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case kButtonNothing:
      break;
  }
}

void ReleaseLcdBinding() {
  if (LcdBinding) {
    LcdBinding->Clear();
    LcdBinding.reset();
  }
  Core.LcdReleased();
  LcdLibrary = TLgLcdLibrary();
}

void PaintLastFrame(HWND window, HDC dc) {
  PaintFrame(window, dc, Core.LastFrame());
}
