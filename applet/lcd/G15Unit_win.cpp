/*
 * Loads the LCD library from a path and fills the entry-point table by name. The shared module
 * handle in the result keeps the library loaded for as long as any copy of the result lives, and
 * every table entry starts null.
 */
#include <windows.h>

#include "applet/lcd/G15Unit.h"

#include <string>

#include "common/ProcAddress_win.h"

TLgLcdLibrary LoadLgLcdWrapper(const std::string& path) {
  TLgLcdLibrary lib;
  if (path.empty()) return lib;
  tUniqueModule owner(LoadLibraryA(path.c_str()));
  if (!owner) return lib;
  // The raw handle is taken before the owner is moved into the shared handle, because the table is
  // resolved after the move.
  const HMODULE module = owner.get();
  lib.module = ShareModule(std::move(owner));
  TLgLcdApi& api = lib.api;
  ResolveProc(module, "lgLcdInitWrap", api.InitWrap);
  ResolveProc(module, "lgLcdDeInitWrap", api.DeInitWrap);
  ResolveProc(module, "lgLcdConnectAWrap", api.ConnectAWrap);
  ResolveProc(module, "lgLcdDisconnectWrap", api.DisconnectWrap);
  ResolveProc(module, "lgLcdEnumerateWrap", api.EnumerateWrap);
  ResolveProc(module, "lgLcdOpenWrap", api.OpenWrap);
  ResolveProc(module, "lgLcdCloseWrap", api.CloseWrap);
  ResolveProc(module, "lgLcdUpdateBitmapWrap", api.UpdateBitmapWrap);
  ResolveProc(module, "lgLcdReadSoftButtonsWrap", api.ReadSoftButtonsWrap);
  ResolveProc(module, "lgLcdSetAsLCDForegroundAppWrap", api.SetAsLCDForegroundAppWrap);
  return lib;
}
