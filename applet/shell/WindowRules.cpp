/*
 * Decision functions for the main window that take plain numbers or texts and return what to do,
 * calling nothing of the system. Message, power and interface-type values appear as local
 * constants equal to the platform's. The path helpers treat both "\" and "/" as separators.
 */
#include "applet/shell/WindowRules.h"

namespace {

constexpr intptr_t kCloseRequest = 16;     // WM_CLOSE's value
constexpr intptr_t kTrayLeftUp = 514;      // WM_LBUTTONUP
constexpr intptr_t kTrayRightUp = 517;     // WM_RBUTTONUP
// Steps of 10 starting from 150 reach exactly 250 after ten steps, and FadeStep stops there.
constexpr uint8_t kFullAlpha = 250;
constexpr uint8_t kFadeIncrement = 10;
constexpr uint32_t kEthernetType = 6;      // IF_TYPE_ETHERNET_CSMACD
constexpr uint32_t kWirelessType = 71;     // IF_TYPE_IEEE80211

}  // namespace

tAppletRequest AppletMessageRequest(uintptr_t wParam, intptr_t lParam, uint32_t ownProcessId) {
  switch (lParam) {
    case kCloseRequest:
      // wParam carries the sender's process id, so a close request carrying this process's own id
      // asks for nothing.
      return wParam != ownProcessId ? kRequestClose : kRequestNothing;
    case kTrayLeftUp:
      return kRequestToggleWindow;
    case kTrayRightUp:
      return kRequestTrayMenu;
    default:
      return kRequestNothing;
  }
}

tMessagePage MessagePageFor(uintptr_t displayTime) {
  tMessagePage page{0, false, 0};
  if (displayTime == 0) return page;
  page.PageMode = 5;
  // A display time of 1 selects page 5 without a timer, so the page stays until something else
  // changes it; 3000 gives page 5 and a 3000 interval.
  if (displayTime > 1) {
    page.StartTimer = true;
    // Window timers take 32-bit intervals; a longer time is the longest one.
    page.Interval = displayTime > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(displayTime);
  }
  return page;
}

bool FadeStep(bool visible, uint8_t& alpha) {
  if (!visible || alpha >= kFullAlpha) return false;
  alpha = static_cast<uint8_t>(alpha + kFadeIncrement);
  return true;
}

tPowerGroup PowerEventGroup(uintptr_t event) {
  switch (event) {
    case 0:  // PBT_APMQUERYSUSPEND
    case 1:  // PBT_APMQUERYSTANDBY
    case 4:  // PBT_APMSUSPEND
    case 5:  // PBT_APMSTANDBY
      return kPowerSuspend;
    case 6:   // PBT_APMRESUMECRITICAL
    case 7:   // PBT_APMRESUMESUSPEND
    case 8:   // PBT_APMRESUMESTANDBY
    case 18:  // PBT_APMRESUMEAUTOMATIC
      return kPowerResume;
    default:
      return kPowerOther;
  }
}

tWindowPlacement PlacePreviewWindow(int32_t clientWidth, int32_t clientHeight, int32_t workRight,
                                    int32_t workBottom) {
  tWindowPlacement p;
  // Doubling the wanted size and subtracting the client size adds the border once: a 320 x 86
  // window with a 304 x 52 client gives 336 x 120.
  p.Width = 2 * kPreviewWidth - clientWidth;
  p.Height = 2 * kPreviewHeight - clientHeight;
  // Only the right and bottom edges are used, as if the work area began at 0,0: a right edge of
  // 1920 and a width of 336 give Left 792.
  p.Left = (workRight - p.Width) / 2;
  p.Top = (workBottom - p.Height) / 2;
  return p;
}

std::vector<tNetworkMenuItem> NetworkMenuItems(const std::vector<tInterfaceRow>& rows, uint32_t selected) {
  std::vector<tNetworkMenuItem> items;
  for (size_t i = 0; i < rows.size(); ++i) {
    const tInterfaceRow& row = rows[i];
    if (row.Type != kEthernetType && row.Type != kWirelessType) continue;
    // The id counts the row's position in the whole table, not among the kept rows: rows of types
    // 6, 24 and 71 give ids 1100 and 1102.
    items.push_back({kCmdNetworkFirst + static_cast<uint32_t>(i), row.Index, row.Description,
                     row.Index == selected});
  }
  return items;
}

namespace {

size_t LastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

}  // namespace

std::string WithSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '\\' || folder.back() == '/') return folder;
  return folder + "\\";
}

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  const size_t separator = LastSeparator(path);
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder name, so "C:\a.b\prog" becomes
  // "C:\a.b\prog.ini".
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
    return path + extension;
  // For example, "prog.exe" with ".ini" gives "prog.ini".
  return path.substr(0, dot) + extension;
}

std::string FileNamePart(const std::string& path) {
  const size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string FolderPart(const std::string& path) {
  const size_t separator = LastSeparator(path);
  // The separator stays with the folder, so FolderPart plus FileNamePart gives back the whole
  // path.
  return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::vector<std::string> LibraryCandidates(const std::string& programFolder, const std::string& systemFolder,
                                           const std::string& fileName) {
  std::vector<std::string> candidates;
  if (!programFolder.empty()) candidates.push_back(WithSeparator(programFolder) + fileName);
  if (!systemFolder.empty()) candidates.push_back(WithSeparator(systemFolder) + fileName);
  return candidates;
}

bool IsResolvedFolder(const std::string& folder) {
  // A lone "\" and a lone "/" both count as unresolved.
  return !folder.empty() && !(folder.size() == 1 && (folder[0] == '\\' || folder[0] == '/'));
}
