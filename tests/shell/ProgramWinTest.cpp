// The program's window code under Wine: the tray menu as it is built and
// rebuilt (items, check marks, the network list, nothing left of the last
// build), and the capture's file and notice.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "applet/lcd/Bmp.h"
#include "applet/sensors/NetMeter_win.h"
#include "applet/shell/Applet_win.h"
#include "applet/shell/Capture_win.h"
#include "applet/shell/Config_win.h"
#include "applet/shell/TrayMenu_win.h"
#include "applet/shell/WindowRules.h"
#include "common/TickCount.h"

namespace {

// Snapshot of one menu item's fields, kept by value so handles can still be checked after the menu
// that held them is gone.
struct tItem {
  UINT Id;
  UINT Type;
  UINT State;
  HMENU SubMenu;
  ULONG_PTR Data;
  HBITMAP Checked;
  HBITMAP Unchecked;
  HBITMAP Picture;  // the bitmap of a bitmap item
};

// Reads every item by position; a failed query is reported with the position and leaves that
// item's fields zero.
std::vector<tItem> Items(HMENU menu) {
  std::vector<tItem> items;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_DATA | MIIM_CHECKMARKS | MIIM_BITMAP;
    EXPECT_TRUE(GetMenuItemInfoA(menu, i, TRUE, &info)) << i;
    // A bitmap item's picture comes with the older type query.
    MENUITEMINFOA type{};
    type.cbSize = sizeof type;
    type.fMask = MIIM_TYPE;
    GetMenuItemInfoA(menu, i, TRUE, &type);
    HBITMAP picture = info.hbmpItem;
    // The new-style hbmpItem is preferred; dwTypeData is taken as the bitmap handle only when it
    // is empty and the older query flags the item as MFT_BITMAP.
    if ((type.fType & MFT_BITMAP) && !picture) picture = reinterpret_cast<HBITMAP>(type.dwTypeData);
    items.push_back({info.wID, info.fType, info.fState, info.hSubMenu, info.dwItemData, info.hbmpChecked,
                     info.hbmpUnchecked, picture});
  }
  return items;
}

// The zeroed buffer makes the result empty for an item without text; longer texts are cut to 127
// characters.
std::string ItemText(HMENU menu, int position) {
  char text[128] = {};
  GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
  return text;
}

// Builds the expected network submenu from this machine's own interface table through
// NetworkMenuItems and the currently chosen index, so the tests hold whatever interfaces are
// present. Each description stops at its first NUL or after dwDescrLen bytes.
std::vector<tNetworkMenuItem> ExpectedNetworkItems() {
  TMIBIfArray table;
  GetInterfaceTable(table);
  std::vector<tInterfaceRow> rows;
  for (const MIB_IFROW& row : table)
    rows.push_back({row.dwType, row.dwIndex, std::string(reinterpret_cast<const char*>(row.bDescr),
                                                         strnlen(reinterpret_cast<const char*>(row.bDescr),
                                                                 row.dwDescrLen))});
  return NetworkMenuItems(rows, static_cast<uint32_t>(Core.Settings.NetworkIndex));
}

// Core, IniPath, TrayMenu and NetworkMenu are the shell's globals; TearDown destroys the menu so
// each test starts without one.
class TrayMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    icon_ = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    IniPath = "C:\\Program Files\\Kestrani\\Kestrani.ini";
  }
  void TearDown() override { DestroyTrayMenu(); }
  HICON icon_ = nullptr;
};

TEST_F(TrayMenuTest, ItemsInOrderWithTheirCheckMarks) {
  Core.Settings.DoInvert = true;
  Core.Settings.Fahrenheit = false;
  BuildTrayMenu(nullptr, icon_);
  ASSERT_NE(TrayMenu, nullptr);
  const std::vector<tNetworkMenuItem> network = ExpectedNetworkItems();
  const bool withNetwork = !network.empty();
  std::vector<tItem> items = Items(TrayMenu);
  // Two leading entries plus the nine of the tail make 11; the Network submenu, present only when
  // there are interfaces to list, makes 12.
  ASSERT_EQ(items.size(), withNetwork ? 12u : 11u);

  // The ids and separators after the optional "Network" entry.
  const UINT tail[] = {0, kCmdFahrenheit, 0, kCmdShowWindow, kCmdInvert, 0, kCmdRestart, 0, kCmdExit};
  EXPECT_EQ(items[0].Id, kCmdConfiguration);
  EXPECT_TRUE(items[0].Type & MFT_BITMAP);
  EXPECT_NE(items[0].Checked, nullptr);
  EXPECT_NE(items[0].Unchecked, nullptr);
  // The configuration entry is a bitmap item with two distinct check-mark pictures.
  EXPECT_NE(items[0].Checked, items[0].Unchecked);  // one picture for each state
  EXPECT_TRUE(items[1].Type & MFT_SEPARATOR);
  size_t next = 2;
  if (withNetwork) {
    EXPECT_EQ(items[2].SubMenu, NetworkMenu);
    EXPECT_EQ(ItemText(TrayMenu, 2), "Network");
    next = 3;
  }
  // A zero in the tail stands for a separator; next walks on from position 2, or 3 past the
  // Network entry.
  for (size_t i = 0; i < std::size(tail); ++i, ++next) {
    if (tail[i] == 0)
      EXPECT_TRUE(items[next].Type & MFT_SEPARATOR) << next;
    else
      EXPECT_EQ(items[next].Id, tail[i]) << next;
  }
  // Without Network, position 2 is the separator and Fahrenheit sits at 3; Exit sits at 2 + 8 =
  // 10. Each is one position later with Network.
  EXPECT_EQ(ItemText(TrayMenu, withNetwork ? 4 : 3), "Fahrenheit");
  EXPECT_EQ(ItemText(TrayMenu, withNetwork ? 11 : 10), "Exit");
  EXPECT_EQ(GetMenuState(TrayMenu, kCmdInvert, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
  EXPECT_EQ(GetMenuState(TrayMenu, kCmdFahrenheit, MF_BYCOMMAND) & MF_CHECKED, 0u);
  EXPECT_EQ(GetMenuState(TrayMenu, kCmdShowWindow, MF_BYCOMMAND) & MF_CHECKED, 0u);
  // Core is global, so the setting is put back for the tests that follow.
  Core.Settings.DoInvert = false;
}

TEST_F(TrayMenuTest, NetworkEntriesCarryTheInterfaceIndex) {
  std::vector<tNetworkMenuItem> expected = ExpectedNetworkItems();
  if (expected.empty()) GTEST_SKIP() << "no Ethernet or wireless interface here";
  // Choosing the last interface and recomputing makes the expected check mark fall on it.
  Core.ChooseNetwork(expected.back().Index);
  expected = ExpectedNetworkItems();
  BuildTrayMenu(nullptr, icon_);
  std::vector<tItem> items = Items(NetworkMenu);
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].Id, expected[i].Id);
    // Each network item's data carries the interface index the menu hands to ChooseNetwork.
    EXPECT_EQ(items[i].Data, expected[i].Index);
    EXPECT_EQ(ItemText(NetworkMenu, static_cast<int>(i)), expected[i].Text);
    EXPECT_EQ((items[i].State & MFS_CHECKED) != 0, expected[i].Checked) << i;
  }
  EXPECT_TRUE(expected.back().Checked);
  // Puts the network choice back, since Core outlives the test.
  Core.ChooseNetwork(0);
}

// Each build replaces the menus and the three pictures; nothing of the
// previous build stays alive.
TEST_F(TrayMenuTest, RebuildLeavesNothingOfTheLastBuild) {
  BuildTrayMenu(nullptr, icon_);
  const HMENU oldTray = TrayMenu, oldNetwork = NetworkMenu;
  const tItem oldFirst = Items(TrayMenu)[0];
  // Proves the old check picture was a live GDI object, so the zero type after the rebuild means
  // it was deleted.
  ASSERT_NE(GetObjectType(oldFirst.Checked), 0u);
  BuildTrayMenu(nullptr, icon_);
  EXPECT_FALSE(IsMenu(oldTray));
  EXPECT_FALSE(IsMenu(oldNetwork));
  EXPECT_EQ(GetObjectType(oldFirst.Checked), 0u);
  EXPECT_EQ(GetObjectType(oldFirst.Unchecked), 0u);
  // A null picture would give type zero as well, so the check on its deletion needs a handle.
  ASSERT_NE(oldFirst.Picture, nullptr);
  EXPECT_EQ(GetObjectType(oldFirst.Picture), 0u);
  const tItem first = Items(TrayMenu)[0];
  EXPECT_EQ(GetObjectType(first.Checked), static_cast<DWORD>(OBJ_BITMAP));
  DestroyTrayMenu();
  EXPECT_EQ(TrayMenu, nullptr);
  // Destroying the menu frees the pictures of the current build too.
  EXPECT_EQ(GetObjectType(first.Checked), 0u);
}

// A window of its own for the menu tests; skips without a display.
class TrayMenuWindowTest : public TrayMenuTest {
 protected:
  void SetUp() override {
    TrayMenuTest::SetUp();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "kesMenuTestWindow";
    // The window only owns the menu and the timer, so the default procedure is enough.
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
    if (!window_) {
      char display[8] = "";
      // With KES_NEED_DISPLAY set, a missing window is a failure rather than a skip.
      ASSERT_EQ(GetEnvironmentVariableA("KES_NEED_DISPLAY", display, sizeof display), 0u) << "no window under Xvfb";
      GTEST_SKIP() << "no display for windows here; shell_program_window_test runs this under Xvfb";
    }
  }
  void TearDown() override {
    // The menu is destroyed before the window that owns it.
    TrayMenuTest::TearDown();
    if (window_) DestroyWindow(window_);
    UnregisterClassA("kesMenuTestWindow", GetModuleHandleA(nullptr));
  }
  // Shows the tray menu; once it is open, request() runs from a timer (the
  // menu's loop dispatches it), the menu's state is noted and it is closed.
  void WhileTheMenuShows(void (*request)()) {
    // Kept in statics because the timer callback is a plain function with no access to the
    // fixture.
    request_ = request;
    shown_ = TrayMenu;
    SetTimer(window_, 1, 300, OnMenuTimer);
    ShowTrayMenu(window_);
  }
  // Kills its timer first so it runs once, records whether the shown menu still exists and is
  // still TrayMenu after the request, then closes the menu so ShowTrayMenu returns.
  static void CALLBACK OnMenuTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    request_();
    openAfterRequest_ = IsMenu(shown_) != FALSE;
    sameMenu_ = TrayMenu == shown_;
    EndMenu();
  }

  HWND window_ = nullptr;
  static inline void (*request_)() = nullptr;
  static inline HMENU shown_ = nullptr;
  static inline bool openAfterRequest_ = false;
  static inline bool sameMenu_ = false;
};

TEST_F(TrayMenuWindowTest, RebuildWaitsUntilTheMenuCloses) {
  BuildTrayMenu(window_, icon_);
  // Statics, because only a lambda without captures converts to the function pointer
  // WhileTheMenuShows takes.
  static HWND owner;
  static HICON icon;
  owner = window_;
  icon = icon_;
  WhileTheMenuShows([] { BuildTrayMenu(owner, icon); });
  // While the menu showed, the rebuild left it alive and in place.
  EXPECT_TRUE(openAfterRequest_);
  EXPECT_TRUE(sameMenu_);
  // Built anew once the menu had closed.
  EXPECT_FALSE(IsMenu(shown_));
  EXPECT_TRUE(IsMenu(TrayMenu));
}

TEST_F(TrayMenuWindowTest, DestructionWaitsUntilTheMenuCloses) {
  BuildTrayMenu(window_, icon_);
  WhileTheMenuShows([] { DestroyTrayMenu(); });
  // The destruction did not touch the open menu; it ran once the menu had closed.
  EXPECT_TRUE(openAfterRequest_);
  EXPECT_FALSE(IsMenu(shown_));
  EXPECT_EQ(TrayMenu, nullptr);
}

std::string TempPath(const char* name) {
  char base[MAX_PATH];
  // GetTempPathA's result ends in a backslash, so the name is appended directly.
  GetTempPathA(sizeof base, base);
  return std::string(base) + name;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  // Yields an empty vector when the file cannot be opened.
  std::ifstream in(path.c_str(), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempPath("kes-capture-test.bmp");
    // Removes a leftover file, since WriteCapture keeps any file it finds.
    DeleteFileA(path_.c_str());
    for (int y = 0; y < kLcdHeight; ++y)
      for (int x = 0; x < kLcdWidth; ++x) frame_.px[y][x] = (x + y) % 3 == 0 ? kBlack : kWhite;
  }
  void TearDown() override {
    DeleteFileA(path_.c_str());
    // StartCapture and the capture tests set these fields of the global Core.
    Core.CapturePath.clear();
    Core.CaptureDeadline = 0;
  }
  std::string path_;
  TLcdFrame frame_;
};

// The file holds the frame it was given, written once: the later ticks of
// the same capture keep the file as it is.
TEST_F(CaptureTest, WritesTheFrameOnce) {
  WriteCapture(frame_, path_);
  std::vector<uint8_t> expected(kFrameBmpSize);
  EncodeFrameBmp(frame_, expected.data());
  EXPECT_EQ(ReadAll(path_), expected);
  TLcdFrame other;
  other.FillAll(kBlack);
  // The second write of the same path must leave the first frame's bytes as they are.
  WriteCapture(other, path_);
  EXPECT_EQ(ReadAll(path_), expected);
}

TEST_F(CaptureTest, ExistingFileStays) {
  std::ofstream(path_.c_str(), std::ios::binary) << "mine";
  // A file already at the path keeps its own contents.
  WriteCapture(frame_, path_);
  EXPECT_EQ(ReadAll(path_), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
}

TEST_F(CaptureTest, StartCaptureNamesAFileInThePicturesFolder) {
  const DWORD before = GetTickCount();
  StartCapture();
  const DWORD after = GetTickCount();
  if (Core.CapturePath.empty()) GTEST_SKIP() << "no Pictures folder here";
  const size_t slash = Core.CapturePath.find_last_of('\\');
  ASSERT_NE(slash, std::string::npos);
  const std::string name = Core.CapturePath.substr(slash + 1);
  // yyyy-MM-dd-HHmmss.bmp
  ASSERT_EQ(name.size(), 21u) << name;
  for (size_t i : {4u, 7u, 10u}) EXPECT_EQ(name[i], '-') << name;
  EXPECT_EQ(name.substr(17), ".bmp");
  // The part before the last backslash must be an existing folder.
  const DWORD attributes = GetFileAttributesA(Core.CapturePath.substr(0, slash).c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The two checks bound the deadline to one second after a tick taken during the call.
  EXPECT_GE(TickDistance(before + 1000, Core.CaptureDeadline), 0);
  EXPECT_LE(TickDistance(after + 1000, Core.CaptureDeadline), 0);
}

}  // namespace
