/*
 * Defines the shared program state that the header declares; handles start null, flags false and
 * texts empty until program start and the window set them.
 */
#include "applet/shell/Applet_win.h"

std::string SearchPath;
SYSTEMTIME BuildStamp = {};
UINT AppletMessage = 0;
UINT TaskbarCreatedMessage = 0;
HANDLE InstanceMutex = nullptr;
std::string BackgroundPath;
HWND AppletWindow = nullptr;

tAppletCore Core;

uint8_t WindowAlpha = 0;
std::string LcdLibraryPath;
bool LCoreWasRunning = false;
std::unique_ptr<tCPUThread> CpuThread;
std::unique_ptr<tNvGPU> NvReader;
std::unique_ptr<tAtiGPU> AtiReader;
std::unique_ptr<TLcdG15> LcdBinding;
NOTIFYICONDATAA TrayRecord = {};
bool TrayIconShown = false;
bool TrayIconHiddenForLcd = false;
