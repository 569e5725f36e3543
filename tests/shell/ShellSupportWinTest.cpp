// The shell's utilities, configuration file and service link under Wine:
// profile reads and writes on a real file, the published block read through
// a section made here, the program's own link time, version values, process
// and path lookups.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "applet/shell/Config_win.h"
#include "common/PathText_win.h"
#include "applet/shell/ServiceLink_win.h"
#include "applet/shell/ShellRules.h"
#include "applet/shell/SysUtils_win.h"

namespace {

// GetTempPathA's result ends with a backslash, so the name is appended directly and every helper
// file lands in the temp folder.
std::string TempFile(const char* name) {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  return std::string(base) + name;
}

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps "\r\n" exactly as given. The temporary stream is closed at the end of the
  // statement, so the file is complete before the next call reads it.
  std::ofstream(path.c_str(), std::ios::binary) << text;
}

// When there is no separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
// is returned. For example, "C:\\a\\b.exe" gives "b.exe" and "b.exe" stays "b.exe".
std::string FileName(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

bool EndsWithNoCase(const std::string& text, const std::string& end) {
  // The size check comes first, so the pointer into text never goes before its start. The tail is
  // then compared without regard to case.
  return text.size() >= end.size() && lstrcmpiA(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// A copy of this program under another name, started suspended and ended
// with the fixture.
class SuspendedCopy {
 public:
  // Info is zeroed before anything else, so Running() is false if the copy or the start fails. The
  // copy is started suspended, so none of its code runs while it exists. The command line is a
  // quoted, writable copy of the path, because the temp path may hold blanks and CreateProcessA
  // takes a modifiable buffer.
  explicit SuspendedCopy(const std::string& name) : Path(TempFile(name.c_str())) {
    ZeroMemory(&Info, sizeof Info);
    if (!CopyFileA(ProgramFileName().c_str(), Path.c_str(), FALSE)) return;
    STARTUPINFOA startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    std::string commandLine = "\"" + Path + "\"";
    CreateProcessA(Path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                   &startup, &Info);
  }
  // Waiting up to five seconds for the terminated copy lets its file be released before
  // DeleteFileA. The delete also runs when the start failed but the copy was made.
  ~SuspendedCopy() {
    if (Info.hProcess != nullptr) {
      TerminateProcess(Info.hProcess, 0);
      WaitForSingleObject(Info.hProcess, 5000);
      CloseHandle(Info.hThread);
      CloseHandle(Info.hProcess);
    }
    DeleteFileA(Path.c_str());
  }
  SuspendedCopy(const SuspendedCopy&) = delete;
  SuspendedCopy& operator=(const SuspendedCopy&) = delete;
  bool Running() const { return Info.hProcess != nullptr; }

  std::string Path;
  PROCESS_INFORMATION Info;
};

// Points IniPath at a fresh file with the given text for one test.
class ProfileFile : public ::testing::Test {
 protected:
  // The file name is the same for every test, so each test starts from the text it passes here.
  // path_ remembers the file for TearDown.
  void Use(const std::string& text) {
    path_ = TempFile("kes-shell-test.ini");
    WriteFile(path_, text);
    IniPath = path_;
  }
  // Clearing IniPath keeps later tests, including those outside this fixture, from reading or
  // writing this file.
  void TearDown() override {
    if (!path_.empty()) DeleteFileA(path_.c_str());
    IniPath.clear();
  }
  std::string path_;
};

// The expectations pin ReadKey's contract. A missing key or section returns false and leaves the
// output untouched. An empty value returns true with "". Section and key names match without
// regard to case. Blanks around a plain value are dropped, while a quoted value loses only its
// quotes.
TEST_F(ProfileFile, AbsentKeyIsToldFromEmptyValue) {
  Use("[Common]\r\nEmpty=\r\nQuoted=\"  a b  \"\r\nPlain=  text  \r\n");
  const TProfileIni ini;
  std::string value = "unchanged";
  EXPECT_FALSE(ini.ReadKey("Common", "Missing", value));
  EXPECT_FALSE(ini.ReadKey("NoSection", "Empty", value));
  EXPECT_EQ(value, "unchanged");
  ASSERT_TRUE(ini.ReadKey("Common", "Empty", value));
  EXPECT_EQ(value, "");
  ASSERT_TRUE(ini.ReadKey("common", "PLAIN", value));
  EXPECT_EQ(value, "text");
  ASSERT_TRUE(ini.ReadKey("Common", "Quoted", value));
  EXPECT_EQ(value, "  a b  ");
}

TEST_F(ProfileFile, LongValueIsReadWhole) {
  // At 3000 characters, the value is expected back whole rather than cut at some fixed buffer
  // length.
  const std::string longValue(3000, 'v');
  Use("[Common]\r\nLong=" + longValue + "\r\n");
  std::string value;
  ASSERT_TRUE(TProfileIni().ReadKey("Common", "Long", value));
  EXPECT_EQ(value, longValue);
}

// The writes use spellings that differ only in case from the existing headers. The file text is
// checked afterwards to show that they updated those sections instead of appending new ones.
TEST_F(ProfileFile, BothSpellingsAddressOneSection) {
  Use("[Network]\r\nIndex=1\r\n[nVidia]\r\nAlarm=70\r\n");
  WriteIniInteger("NetWork", "Index", 3);
  WriteIniString("NVidia", "Alarm", "0x50");
  const TProfileIni ini;
  std::string value;
  ASSERT_TRUE(ini.ReadKey("Network", "Index", value));
  EXPECT_EQ(value, "3");
  ASSERT_TRUE(ini.ReadKey("nVidia", "Alarm", value));
  EXPECT_EQ(value, "0x50");
  // Rewritten in place: still one section of each.
  std::ifstream in(path_.c_str());
  // The extra parentheses make this a variable built from two iterators, not a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("[NetWork]"), std::string::npos) << text;
  EXPECT_EQ(text.find("[NVidia]"), std::string::npos) << text;
}

// A single ReadTextItem also fills settings from other keys. Fahrenheit and DoInvert come from
// [Common] and CpuAlarmSetting from [Processor]'s Alarm. The expected X, Y and Font are
// ReadTextItem's mapping of the stored text, not the raw numbers: Clock=3,2 comes back as X 4, Y
// 1.
TEST_F(ProfileFile, ItemsAndTheirSettingsThroughTheProfileCalls) {
  Use("[Common]\r\nClock=3,2\r\nClock.Font=5x6\r\nFahrenheit=true\r\nDoInvert=2\r\n"
      "Date=12\r\nDateStr=yyyy\r\nLCore=C:\\nowhere\\LCore.exe\r\n"
      "[Processor]\r\nAlarm=-5\r\nUsage.00=10,20\r\nUsage.Font.00=D7x10\r\n"
      "[NetWork]\r\nIndex=7\r\nUpStream=1,1\r\n");
  tLcdSettings settings;
  tTextItem item;
  ReadTextItem(TProfileIni(), item, "Common", "Clock", kNoIndex, &settings);
  EXPECT_TRUE(item.Visible);
  EXPECT_EQ(item.X, 4);
  EXPECT_EQ(item.Y, 1);
  EXPECT_EQ(item.Font, 2);
  EXPECT_TRUE(settings.Fahrenheit);
  EXPECT_TRUE(settings.DoInvert);
  EXPECT_EQ(settings.CpuAlarmSetting, -5);

  // With index 0, the keys read are the ".00" forms, Usage.00 and Usage.Font.00.
  ReadTextItem(TProfileIni(), item, "Processor", "Usage", 0, &settings);
  EXPECT_TRUE(item.Visible);
  EXPECT_EQ(item.X, 11);
  EXPECT_EQ(item.Y, 20);
  EXPECT_EQ(item.Font, 5);

  // The section is asked for as "Network" while the file spells it "[NetWork]", yet NetworkIndex
  // still gets 7.
  ReadTextItem(TProfileIni(), item, "Network", "UpStream", kNoIndex, &settings);
  EXPECT_EQ(settings.NetworkIndex, 7);

  // No LCore.exe runs here: the configured path stays and nothing is written.
  ReadTextItem(TProfileIni(), item, "Common", "Date", kNoIndex, &settings);
  // FindLCorePath fills lcore with a write to make only when it returns true. Here nothing is
  // found, so lcore stays unused.
  tIniWrite lcore;
  EXPECT_FALSE(FindLCorePath(settings, lcore));
  EXPECT_FALSE(item.Visible);
  EXPECT_EQ(settings.DateFormat, "yyyy");
  EXPECT_EQ(settings.LCorePath, "C:\\nowhere\\LCore.exe");
}

// The suspended copy named LCore.exe is enough for a process of that name to exist. FindLCorePath
// then replaces the configured path with the copy's path and hands back the write that stores it.
// WriteIni applies that write, and the reread key must equal the new path.
TEST_F(ProfileFile, RunningLCoreGivesItsPathAndIsWrittenBack) {
  Use("[Common]\r\nDate=42,1\r\nLCore=C:\\nowhere\\LCore.exe\r\n");
  const SuspendedCopy manager("LCore.exe");
  ASSERT_TRUE(manager.Running());
  tLcdSettings settings;
  tTextItem item;
  ReadTextItem(TProfileIni(), item, "Common", "Date", kNoIndex, &settings);
  tIniWrite lcore;
  ASSERT_TRUE(FindLCorePath(settings, lcore));
  WriteIni(lcore);
  EXPECT_TRUE(item.Visible);
  EXPECT_EQ(lstrcmpiA(settings.LCorePath.c_str(), manager.Path.c_str()), 0) << settings.LCorePath;
  std::string written;
  ASSERT_TRUE(TProfileIni().ReadKey("Common", "LCore", written));
  EXPECT_EQ(written, settings.LCorePath);

  // A configured path that names a file is kept as it is.
  WriteIniString("Common", "LCore", ProgramFileName());
  // The configured path now names this test program's own existing file.
  ReadTextItem(TProfileIni(), item, "Common", "Date", kNoIndex, &settings);
  EXPECT_FALSE(FindLCorePath(settings, lcore));
  EXPECT_EQ(settings.LCorePath, ProgramFileName());
  // Other items leave the path alone.
  settings.LCorePath = "x";
  // With lower-case "date", the item counts as another item, so the LCore rule matches the item
  // name exactly.
  ReadTextItem(TProfileIni(), item, "Common", "date", kNoIndex, &settings);
  EXPECT_EQ(settings.LCorePath, "x");
}

// With the file deleted first, both writes must leave it uncreated. The read must then find
// nothing.
TEST(ProfileWrites, SkippedWithoutAFile) {
  IniPath = TempFile("kes-shell-missing.ini");
  DeleteFileA(IniPath.c_str());
  WriteIniString("Common", "DoInvert", "1");
  WriteIniInteger("NetWork", "Index", 2);
  EXPECT_FALSE(FileExists(IniPath));
  std::string value;
  EXPECT_FALSE(TProfileIni().ReadKey("Common", "DoInvert", value));
  IniPath.clear();
}

// A section under the block's name, as the service publishes it.
class PublishedBlock {
 public:
  // INVALID_HANDLE_VALUE gives a section backed by the paging file, not by a file on disk. It is
  // zero-filled when first made, which the test relies on. It exists under the block's name only
  // while this handle is open.
  PublishedBlock()
      : Section(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kHardwareBlockSize,
                                   kHardwareBlockName)) {}
  ~PublishedBlock() {
    if (Section != nullptr) CloseHandle(Section);
  }
  PublishedBlock(const PublishedBlock&) = delete;
  PublishedBlock& operator=(const PublishedBlock&) = delete;
  // A size of 0 maps from the offset to the end of the section. The view is released at once, so
  // each Write is a separate snapshot. The result is false only when mapping fails.
  bool Write(const tHardwareBlock& block) {
    void* view = MapViewOfFile(Section, FILE_MAP_WRITE, 0, 0, 0);
    if (view == nullptr) return false;
    std::memcpy(view, &block, sizeof block);
    UnmapViewOfFile(view);
    return true;
  }
  HANDLE Section;
};

tHardwareBlock Block(uint32_t recordSize) {
  tHardwareBlock block;
  PrepareHardwareBlock(block, 0x00010002, 0x00030004);
  block.RecordSize = recordSize;
  block.Signature = 0x00A20F10;
  block.TjMax = 95;
  block.TscClock = 3400.0;
  block.CpuClock = 3700.0;
  block.Temperatures[0] = 50.0;
  block.Temperatures[1] = 60.0;
  block.Generation = 5;
  block.MultiplierClock = 3900.0;
  block.BusClock = 100.0;
  return block;
}

tLcdReadings TwoProcessors() {
  // The sentinels show which fields a read left alone. These are RealClock -1, BusClock 133 and
  // the zeroed temperatures. The two temperature slots match the two the block carries.
  tLcdReadings r;
  r.Cpu.BusClock = 133.0;
  r.Cpu.RealClock = -1;
  r.Cpu.Temperatures.assign(2, 0.0);
  r.CpuAlarm = -10;
  return r;
}

// The read order covers four cases: no section, an all-zero section, the 316-byte layout and the
// 296-byte layout. It then rejects every other size, and on rejection it touches no reading.
TEST(ServiceLink, ReadsThePublishedBlock) {
  tLcdReadings cpu = TwoProcessors();
  tLcdSettings settings;
  settings.CpuAlarmSetting = -10;
  std::string text;
  ReadServiceBlock(cpu, settings, text);
  EXPECT_EQ(text, "Service not found");  // no section
  EXPECT_EQ(cpu.CpuAlarm, -10);

  PublishedBlock published;
  ASSERT_NE(published.Section, nullptr) << GetLastError();
  ReadServiceBlock(cpu, settings, text);
  EXPECT_EQ(text, "Service not found");  // fresh: all zero
  EXPECT_EQ(cpu.Cpu.RealClock, -1);

  ASSERT_TRUE(published.Write(Block(316)));
  settings.Fahrenheit = true;
  // With Fahrenheit set, 50 becomes 50 × 9/5 + 32 = 122 and 60 becomes 140. The alarm is TjMax 95
  // plus the setting -10, which is 85 °C and so 185 °F. RealClock comes from MultiplierClock here.
  ReadServiceBlock(cpu, settings, text);
  EXPECT_EQ(text, "Service 1.2.3.4");
  EXPECT_EQ(cpu.Cpu.Frequency, 3700.0);
  EXPECT_EQ(cpu.Cpu.RealClock, 3900.0);
  EXPECT_EQ(cpu.Cpu.BusClock, 100.0);
  EXPECT_EQ(cpu.Cpu.Signature, 0x00A20F10u);
  EXPECT_EQ(cpu.Cpu.Temperatures[0], 122.0);
  EXPECT_EQ(cpu.Cpu.Temperatures[1], 140.0);
  EXPECT_EQ(cpu.CpuAlarm, 185);  // TjMax 95 - 10 = 85 degrees C

  settings.Fahrenheit = false;
  tLcdReadings older = TwoProcessors();
  ASSERT_TRUE(published.Write(Block(296)));
  // In the 296-byte layout, RealClock is taken from TscClock (3400) and BusClock keeps its
  // sentinel 133. Without Fahrenheit, the values stay in Celsius.
  ReadServiceBlock(older, settings, text);
  EXPECT_EQ(text, "Service 1.2.3.4");
  EXPECT_EQ(older.Cpu.RealClock, 3400.0);
  EXPECT_EQ(older.Cpu.BusClock, 133.0);
  EXPECT_EQ(older.Cpu.Temperatures[0], 50.0);
  EXPECT_EQ(older.CpuAlarm, 85);

  for (uint32_t wrong : {0u, 300u, 315u, 317u, 0xFFFFFFFFu}) {
    tLcdReadings unchanged = TwoProcessors();
    ASSERT_TRUE(published.Write(Block(wrong)));
    ReadServiceBlock(unchanged, settings, text);
    EXPECT_EQ(text, "Service not found") << wrong;
    EXPECT_EQ(unchanged.Cpu.RealClock, -1) << wrong;
    EXPECT_EQ(unchanged.Cpu.Temperatures[0], 0.0) << wrong;
  }
}

TEST(OwnProgram, LinkTimeOfTheExecutable) {
  // The year bound only checks that a plausible link time was decoded from this program's own
  // header.
  const SYSTEMTIME linked = GetLinkTime(ProgramFileName());
  EXPECT_GE(linked.wYear, 2020);
  EXPECT_GE(linked.wMonth, 1);
}

TEST(OwnProgram, LinkTimeOfCraftedFiles) {
  // The header has "MZ" at 0 and the PE header offset (128) at byte 60. The "PE\0\0" signature
  // sits at 128. Byte 136 is the time stamp field, four bytes past the signature in the COFF file
  // header.
  std::string header(512, '\0');
  header[0] = 'M';
  header[1] = 'Z';
  header[60] = static_cast<char>(128);
  std::memcpy(&header[128], "PE\0\0", 4);
  // 0x80000000 is one past the largest signed 32-bit value, so it lands in 2038 only if the stamp
  // is read unsigned.
  const uint32_t stamp = 0x80000000u;  // 2038-01-19 03:14:08 UTC
  std::memcpy(&header[136], &stamp, 4);
  const std::string path = TempFile("kes-shell-stamp.exe");
  WriteFile(path, header);
  const SYSTEMTIME late = GetLinkTime(path);
  EXPECT_EQ(late.wYear, 2038);
  EXPECT_EQ(late.wMonth, 1);
  // The day is allowed to range from 18 to 20 because the result is in local time, which may shift
  // the UTC date.
  EXPECT_GE(late.wDay, 18);
  EXPECT_LE(late.wDay, 20);

  // One byte short of the 512 written, the file yields a zeroed time, as does a file that no
  // longer exists.
  WriteFile(path, header.substr(0, 511));
  EXPECT_EQ(GetLinkTime(path).wYear, 0);
  DeleteFileA(path.c_str());
  EXPECT_EQ(GetLinkTime(path).wYear, 0);
}

TEST(OwnProgram, VersionValuesOfTheFirstTranslation) {
  // A value that is missing, or holds only blanks, comes back as its own name rather than as empty
  // text.
  EXPECT_EQ(GetVersionString("ProductName"), "Kestrani test");
  EXPECT_EQ(GetVersionString("NoSuchValue"), "NoSuchValue");
  EXPECT_EQ(GetVersionString("Comments"), "Comments");  // blanks only
}

// FindProcess matches by file name alone and without regard to case. It gives 0 when no process
// has the name.
TEST(Processes, FindsItselfByFileName) {
  const std::string self = ProgramFileName();
  const std::string name = FileName(self);
  EXPECT_EQ(FindProcess(name), GetCurrentProcessId());
  EXPECT_EQ(FindProcess(self), GetCurrentProcessId());  // a folder part is ignored
  std::string upper = name;
  // CharUpperA converts the copy in place.
  CharUpperA(&upper[0]);
  EXPECT_EQ(FindProcess(upper), GetCurrentProcessId());
  EXPECT_EQ(FindProcess("kes-no-such-program.exe"), 0u);
}

// The first drive letter from c on that has no device behind it.
char FirstLetterWithoutDevice() {
  // QueryDosDeviceA returns 0 for a letter with no mapping. The result is 0 when every letter from
  // c to z has a device.
  for (char letter = 'c'; letter <= 'z'; ++letter) {
    const char drive[3] = {letter, ':', '\0'};
    char device[MAX_PATH];
    if (QueryDosDeviceA(drive, device, sizeof device) == 0) return letter;
  }
  return 0;
}

TEST(Processes, PathWithDriveLetter) {
  // Process id 0 gives empty text.
  EXPECT_EQ(GetProcessPath(0), "");
  const SuspendedCopy child("kes-shell-child.exe");  // on the first drive
  ASSERT_TRUE(child.Running());
  const std::string path = GetProcessPath(child.Info.dwProcessId);
  EXPECT_EQ(lstrcmpiA(path.c_str(), child.Path.c_str()), 0) << path << " / " << child.Path;
}

// The comparison drops the first two characters, the drive letter and colon. That part of the path
// must match either way.
TEST(Processes, LetterScanEndsAtTheFirstGap) {
  // This program lies on its own drive; past a letter without a device that
  // drive is not reached and the path keeps its device form.
  const std::string self = ProgramFileName();
  const std::string path = GetProcessPath(GetCurrentProcessId());
  EXPECT_TRUE(EndsWithNoCase(path, self.substr(2))) << path;
  const char gap = FirstLetterWithoutDevice();
  // OR-ing 0x20 lowers an ASCII capital letter, for example 'Z' (0x5A) to 'z' (0x7A), so it
  // compares with gap.
  const char drive = static_cast<char>(self[0] | 0x20);  // the letter in lower case
  if (gap != 0 && drive > gap) {
    // "\\Device\\" is eight characters long, so only the prefix is compared.
    EXPECT_EQ(path.compare(0, 8, "\\Device\\"), 0) << path;
  } else {
    EXPECT_EQ(lstrcmpiA(path.c_str(), self.c_str()), 0) << path;
  }
}

TEST(Environment, VariablesOfAnyLength) {
  const std::string longValue(1000, 'e');
  // A 1000-character value is expected back whole. After removal, the result is empty text.
  SetEnvironmentVariableA("KES_SHELL_TEST", longValue.c_str());
  EXPECT_EQ(GetEnvVar("KES_SHELL_TEST"), longValue);
  SetEnvironmentVariableA("KES_SHELL_TEST", nullptr);
  EXPECT_EQ(GetEnvVar("KES_SHELL_TEST"), "");
}

TEST(Folders, EndWithASeparator) {
  // The second call is expected to give the same answer.
  EXPECT_TRUE(HasKnownFolderApi());
  EXPECT_TRUE(HasKnownFolderApi());  // the entry found is kept
  const std::string local = GetKnownFolder(FOLDERID_LocalAppData);
  // The branch depends on IsUserAdmin and on whether a desktop shell window exists.
  if (IsUserAdmin() && GetShellWindow() == nullptr) {
    // Elevated without a desktop shell there is no user to ask for: a lone separator.
    EXPECT_EQ(local, "\\");
  } else {
    ASSERT_GT(local.size(), 3u) << local;
    EXPECT_EQ(local.back(), '\\');
    EXPECT_NE(GetFileAttributesA(local.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << local;
  }
  const std::string appData = GetSpecialFolder(CSIDL_APPDATA);
  ASSERT_GT(appData.size(), 3u) << appData;
  EXPECT_EQ(appData.back(), '\\');
  // FileExists is expected to be false for a folder.
  EXPECT_FALSE(FileExists(appData));  // a folder is no file
  // An unknown CSIDL value gives empty text, not a lone separator.
  EXPECT_EQ(GetSpecialFolder(0x7FFF), "");
}

// A folder whose name the ANSI code page cannot hold ("\u0141" is no
// Windows-1252 letter; its best fit "L" names another folder) is reached
// through the 8-bit file calls by its short form; names the code page holds
// stay as they are.
TEST(Folders, NamesOutsideTheAnsiCodePage) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring outside = std::wstring(temp) + L"kes-\u0141ukasz-\u00E9t\u00E9";
  const std::wstring inside = std::wstring(temp) + L"kes-caf\u00E9";
  // Accepting ERROR_ALREADY_EXISTS lets the test run again after an earlier run stopped before its
  // cleanup.
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(CreateDirectoryW(inside.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);

  const std::string narrowInside = NarrowPath(inside.c_str());
  // Under a UTF-8 ANSI code page, é is the two bytes C3 A9; under Windows-1252, it is the single
  // byte E9.
  EXPECT_EQ(FileName(narrowInside), GetACP() == CP_UTF8 ? "kes-caf\xC3\xA9" : "kes-caf\xE9");

  const std::string folder = NarrowPath(outside.c_str());
  // Checking for '?' and 'L' shows that the name was neither replaced by question marks nor by its
  // best fit. It must therefore be the short form.
  if (GetACP() != CP_UTF8) {
    EXPECT_EQ(folder.find_first_of("?"), std::string::npos) << folder;
    EXPECT_EQ(FileName(folder).find('L'), std::string::npos) << "the best fit names another folder: " << folder;
  }
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  // The profile calls write and read there, and the file is the wide folder's.
  const std::string ini = folder + "\\Kestrani.ini";
  // The narrow path must reach the same file as the wide folder name, which the wide attribute
  // check below confirms.
  ASSERT_TRUE(WritePrivateProfileStringA("Common", "DoInvert", "1", ini.c_str()));
  char value[8] = {};
  GetPrivateProfileStringA("Common", "DoInvert", "", value, sizeof value, ini.c_str());
  EXPECT_STREQ(value, "1");
  EXPECT_NE(GetFileAttributesW((outside + L"\\Kestrani.ini").c_str()), INVALID_FILE_ATTRIBUTES);

  DeleteFileW((outside + L"\\Kestrani.ini").c_str());
  RemoveDirectoryW(outside.c_str());
  RemoveDirectoryW(inside.c_str());
  EXPECT_EQ(NarrowPath(nullptr), "");
}

TEST(Rights, AdministratorsAndPrivileges) {
  // IsUserAdmin must agree with the shell's own IsUserAnAdmin.
  EXPECT_EQ(IsUserAdmin(), IsUserAnAdmin() != FALSE);
  EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", true));
}

// The pictures zero-pad every field; hour 8 and second 5 show it. CaptureFileName joins the
// folder, the date, a hyphen and the time, and adds ".bmp".
TEST(LocalTexts, DateAndTimePictures) {
  SYSTEMTIME time;
  ZeroMemory(&time, sizeof time);
  time.wYear = 2026;
  time.wMonth = 12;
  time.wDay = 10;
  time.wHour = 8;
  time.wMinute = 49;
  time.wSecond = 5;
  EXPECT_EQ(FormatLocalDate(time, "yyyy-MM-dd"), "2026-12-10");
  EXPECT_EQ(FormatLocalTime(time, "HHmmss"), "084905");
  EXPECT_EQ(CaptureFileName("P\\", FormatLocalDate(time, "yyyy-MM-dd"), FormatLocalTime(time, "HHmmss")),
            "P\\2026-12-10-084905.bmp");
}

// The calls each message-filter function received, as "window message action".
std::vector<std::string> filterCalls;
// Whatever the fakes return is set here. FALSE makes every filter call fail.
BOOL filterAnswer = TRUE;

// The window handle is recorded as a number, so 0x40 appears as "64". " status" is added only for
// a non-null status pointer, and none of the expected calls carry one.
BOOL WINAPI FakeWindowFilter(HWND window, UINT message, DWORD action, void* status) {
  filterCalls.push_back("window " + std::to_string(reinterpret_cast<uintptr_t>(window)) + " " +
                        std::to_string(message) + " " + std::to_string(action) + (status ? " status" : ""));
  return filterAnswer;
}

// The process-wide filter takes no window, so only the message and the action are recorded.
BOOL WINAPI FakeProcessFilter(UINT message, DWORD action) {
  filterCalls.push_back("process " + std::to_string(message) + " " + std::to_string(action));
  return filterAnswer;
}

// The window's own filter where the system has it, else the process's, else
// nothing; every message is allowed (action 1).
TEST(MessageFilter, WindowFilterFirstThenProcessFilterThenNothing) {
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x40));
  // In decimal, these messages are 49443, 74 (WM_COPYDATA) and 49664, as the expected call texts
  // spell them.
  const UINT messages[] = {0xC123, WM_COPYDATA, 0xC200};
  struct {
    tMessageFilterApi api;
    std::vector<std::string> calls;
  } cases[] = {
      {{FakeWindowFilter, FakeProcessFilter}, {"window 64 49443 1", "window 64 74 1", "window 64 49664 1"}},
      {{nullptr, FakeProcessFilter}, {"process 49443 1", "process 74 1", "process 49664 1"}},
      {{nullptr, nullptr}, {}},
  };
  for (const auto& c : cases) {
    filterCalls.clear();
    filterAnswer = TRUE;
    // The return value counts the messages whose filter call succeeded. When both functions exist,
    // only the window filter is called. With neither, there are no calls and the count is 0.
    EXPECT_EQ(AllowLowerIntegrityMessages(window, messages, 3, c.api), static_cast<int>(c.calls.size()));
    EXPECT_EQ(filterCalls, c.calls);
  }
  filterAnswer = FALSE;
  // Every call fails, so the count is 0.
  EXPECT_EQ(AllowLowerIntegrityMessages(window, messages, 3, {FakeWindowFilter, FakeProcessFilter}), 0);
}

// user32 of this system has the calls (Wine accepts them without filtering).
TEST(MessageFilter, ResolvedFromTheSystem) {
  const tMessageFilterApi api = GetMessageFilterApi();
  EXPECT_NE(api.ChangeForWindow, nullptr);
  EXPECT_NE(api.ChangeForProcess, nullptr);
  const UINT message = RegisterWindowMessageA("kesFilterTest");
  // With no window filter given, the process filter from user32 must accept the one registered
  // message.
  EXPECT_EQ(AllowLowerIntegrityMessages(nullptr, &message, 1, {nullptr, api.ChangeForProcess}), 1);
}

// A window class of this program with the given procedure, to register.
WNDCLASSA TestWindowClass(const char* name, WNDPROC procedure) {
  // Everything but the procedure, the instance and the name is left zero.
  WNDCLASSA windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = name;
  return windowClass;
}

// These are shared with CountingWindow: the number of WM_CLOSE messages seen, and the value each
// one returns.
int closeMessages = 0;
LRESULT closeAnswer = 0;

LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_CLOSE is answered without DefWindowProcA, which would destroy the window, so all three
  // windows survive every round.
  if (message == WM_CLOSE) {
    ++closeMessages;
    return closeAnswer;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(Windows, CloseMessagesWhileTheyAnswerZero) {
  const WNDCLASSA windowClass = TestWindowClass("kesShellTestWindow", CountingWindow);
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND windows[3];
  for (HWND& window : windows) {
    window = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                             windowClass.hInstance, nullptr);
    // Without a display, the class is unregistered and the test skipped. When KES_NEED_DISPLAY is
    // set, the ASSERT fails first instead of skipping.
    if (window == nullptr) {
      UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
      ASSERT_EQ(GetEnvVar("KES_NEED_DISPLAY"), "") << "no window under Xvfb";
      GTEST_SKIP() << "no display for windows here; shell_win_window_test runs this under Xvfb";
    }
  }
  closeMessages = 0;
  closeAnswer = 0;
  // An id other than ours must get no WM_CLOSE.
  CloseProcessWindows(GetCurrentProcessId() + 4);  // no window of another process is ours
  EXPECT_EQ(closeMessages, 0);
  CloseProcessWindows(GetCurrentProcessId());
  // While every window answers 0, each of the three gets WM_CLOSE.
  EXPECT_EQ(closeMessages, 3);
  closeAnswer = 1;
  CloseProcessWindows(GetCurrentProcessId());
  EXPECT_EQ(closeMessages, 4);  // the first other answer ends the round
  for (HWND window : windows) DestroyWindow(window);
  UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
}

// A window whose thread stops taking messages: it answers WM_CLOSE only once
// the test lets it go (or after half a minute), as a hung program would.
struct tHungWindow {
  // Both events are manual-reset and start unsignalled. Closes is atomic because the window thread
  // would raise it while the test thread reads it.
  HANDLE Created = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE Release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND Window = nullptr;
  std::atomic<int> Closes{0};
};
// This is global because a window procedure gets no context pointer. It is valid only during
// HungWindowDoesNotHoldTheClose.
tHungWindow* hung = nullptr;

// Returning 0 without DefWindowProcA keeps the window alive after WM_CLOSE.
LRESULT CALLBACK HungWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++hung->Closes;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The window belongs to this thread, so its messages are handled only when this thread pumps.
// Created is signalled even when creation fails, so the test never waits forever. The thread waits
// on Release without pumping, which is the hang. It then drains the queue and destroys the window
// on the thread that created it.
DWORD WINAPI HungWindowThread(void*) {
  hung->Window = CreateWindowExA(0, "kesHungTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  SetEvent(hung->Created);
  if (hung->Window == nullptr) return 0;
  WaitForSingleObject(hung->Release, 30000);
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  DestroyWindow(hung->Window);
  return 0;
}

// A standby must not wait for a program that no longer answers.
TEST(Windows, HungWindowDoesNotHoldTheClose) {
  const WNDCLASSA windowClass = TestWindowClass("kesHungTestWindow", HungWindowProc);
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  tHungWindow state;
  hung = &state;
  HANDLE thread = CreateThread(nullptr, 0, HungWindowThread, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  // After Created is signalled, state.Window is final, so it can be read without locking.
  WaitForSingleObject(state.Created, INFINITE);
  if (state.Window != nullptr) {
    // The call must return while the window thread is still blocked on Release. Closes 0 shows the
    // message had not been handled yet.
    CloseProcessWindows(GetCurrentProcessId());
    // The call came back without the hung thread having taken the message.
    EXPECT_EQ(state.Closes, 0);
  }
  // Releasing and joining the thread comes before state and the class go away, since the thread
  // uses both.
  SetEvent(state.Release);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(state.Created);
  CloseHandle(state.Release);
  hung = nullptr;
  UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
  // The skip comes only after cleanup, so the thread, the handles and the class are all released
  // first.
  if (state.Window == nullptr) {
    ASSERT_EQ(GetEnvVar("KES_NEED_DISPLAY"), "") << "no window under Xvfb";
    GTEST_SKIP() << "no display for windows here; shell_win_window_test runs this under Xvfb";
  }
}

// Counts the pixels of a memory bitmap that are no longer white.
int InkPixels(HDC dc, int width, int height) {
  // GetPixel is read one pixel at a time, and anything other than pure white counts as ink.
  int ink = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) ink += GetPixel(dc, x, y) != RGB(255, 255, 255);
  return ink;
}

TEST(MenuFont, MeasuresAndDraws) {
  // Measuring with a null DC still gives a width.
  EXPECT_GT(MenuTextExtent("Kestrani", nullptr), 0);
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  // A 32-bit bitmap gives GetPixel exact colours, so only drawn text differs from the white fill.
  HBITMAP bitmap = CreateBitmap(120, 40, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all = {0, 0, 120, 40};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  DrawMenuText(dc, 2, 2, "Kestrani");
  EXPECT_GT(InkPixels(dc, 120, 40), 10);
  EXPECT_GT(MenuTextExtent("Kestrani", dc), 0);

  const std::string path = "C:\\Program Files\\Kestrani\\a rather long folder name\\Kestrani.ini";
  // At 80 pixels, the long path must come back shorter with "..." in it. With ample room, it comes
  // back unchanged.
  const std::string compact = CompactPath(dc, path, 80);
  EXPECT_LT(compact.size(), path.size());
  EXPECT_NE(compact.find("..."), std::string::npos) << compact;
  EXPECT_EQ(CompactPath(dc, path, 100000), path);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace
