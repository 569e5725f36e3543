// The applet's program state on the Windows side: the texts and handles
// program start prepares, the readers, the LCD binding and the tray icon the
// window owns, and the applet core (layout, settings, readings, pages,
// capture and binding state) that the tick runs on. Everything here is used
// on the GUI thread.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "applet/lcd/G15Unit.h"
#include "applet/sensors/ATIUnit.h"
#include "applet/sensors/NvUnit.h"
#include "applet/shell/AppletCore.h"
#include "common/CPUUnit_win.h"

// The applet's SearchPath is the "PATH" text; the system's SearchPath
// function (a macro for SearchPathA) is not used by the applet.
#undef SearchPath

// Set by program start (IniPath and ProductTitle are declared with the
// configuration file and the utilities).
extern std::string SearchPath;        // "PATH" at start
extern SYSTEMTIME BuildStamp;         // link time of the executable, local time
extern UINT AppletMessage;            // the registered close-request and tray message
extern UINT TaskbarCreatedMessage;    // "TaskbarCreated": the shell's taskbar (re)started
extern HANDLE InstanceMutex;          // owned while this copy runs
extern std::string BackgroundPath;    // IniPath with ".bmp"
extern HWND AppletWindow;             // the one window

constexpr char kAppletMutexName[] = "{34B70FAC-6CA1-4042-957C-7755DAD7881A}";
constexpr char kAppletClassName[] = "wndKestraniWinClass";

// Window timers.
constexpr UINT_PTR kRenderTimer = 1;
constexpr UINT_PTR kFadeTimer = 2;
constexpr UINT_PTR kMessageTimer = 3;
constexpr UINT kFadeInterval = 25;

// Soft-button presses handed from the LCD library's thread to the window.
constexpr UINT kLcdButtonsMessage = WM_APP + 1;

// The running applet: its tick, its settings and their state.
extern tAppletCore Core;

// Window state.
extern uint8_t WindowAlpha;
extern std::string LcdLibraryPath;  // where WM_CREATE found lgLcdWrapper.dll; the binding loads it from there
extern bool LCoreWasRunning;
extern std::unique_ptr<tCPUThread> CpuThread;
extern std::unique_ptr<tNvGPU> NvReader;
extern std::unique_ptr<tAtiGPU> AtiReader;
extern std::unique_ptr<TLcdG15> LcdBinding;
extern NOTIFYICONDATAA TrayRecord;
extern bool TrayIconShown;
extern bool TrayIconHiddenForLcd;      // removed by HideTrayIcon once the LCD was bound
