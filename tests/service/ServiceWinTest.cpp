// The service's platform pieces under Wine: the section's access list, the
// publish/read round trip through the reader, the driver library search,
// the log writer and the worker's start-up failure.
#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "service/HardwareBlockReader_win.h"
#include "service/ServiceState_win.h"
#include "service/SharedSection_win.h"
#include "service/Support_win.h"

namespace {

// The SID is built in the caller's buffer, so the returned pointer is valid only while that buffer
// lives; it is nullptr when creation fails.
PSID WellKnown(WELL_KNOWN_SID_TYPE type, BYTE (&buffer)[SECURITY_MAX_SID_SIZE]) {
  DWORD size = sizeof buffer;
  return CreateWellKnownSid(type, nullptr, buffer, &size) ? buffer : nullptr;
}

// The access mask the section's list grants to one account, or 0.
DWORD AccessGrantedTo(HANDLE section, WELL_KNOWN_SID_TYPE type) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(section, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                      &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return 0xFFFFFFFF;
  }
  BYTE buffer[SECURITY_MAX_SID_SIZE];
  PSID sid = WellKnown(type, buffer);
  DWORD mask = 0;
  for (DWORD i = 0; dacl != nullptr && sid != nullptr && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(reinterpret_cast<PSID>(&ace->SidStart), sid)) {
      mask |= ace->Mask;
    }
  }
  // The list points into the descriptor, so whether it was null must be noted before LocalFree
  // releases it.
  const bool nullDacl = dacl == nullptr;
  LocalFree(descriptor);
  return nullDacl ? 0xFFFFFFFF : mask;
}

TEST(SharedSection, EveryoneMayOnlyRead) {
  tSharedSection section;
  ASSERT_TRUE(section.Create());
  // READ_CONTROL is needed so that GetSecurityInfo may read the section's access list through this
  // handle.
  HANDLE opened = OpenFileMappingA(READ_CONTROL | FILE_MAP_READ, FALSE, kHardwareBlockName);
  ASSERT_NE(opened, nullptr);
  const DWORD everyone = AccessGrantedTo(opened, WinWorldSid);
  EXPECT_NE(everyone, 0xFFFFFFFFu) << "null access list";
  EXPECT_NE(everyone & SECTION_MAP_READ, 0u);
  // Everyone may map the section for reading but may not map it for writing or change its access
  // list or owner.
  EXPECT_EQ(everyone & (SECTION_MAP_WRITE | WRITE_DAC | WRITE_OWNER), 0u);
  // LocalSystem and the Administrators group must each hold every section right.
  EXPECT_EQ(AccessGrantedTo(opened, WinLocalSystemSid) & SECTION_ALL_ACCESS, SECTION_ALL_ACCESS);
  EXPECT_EQ(AccessGrantedTo(opened, WinBuiltinAdministratorsSid) & SECTION_ALL_ACCESS,
            SECTION_ALL_ACCESS);
  CloseHandle(opened);
}

TEST(SharedSection, ReaderSeesWhatIsPublished) {
  tBlockReading reading;
  EXPECT_FALSE(ReadPublishedBlock(reading));  // no section yet
  tSharedSection section;
  ASSERT_TRUE(section.Create());
  // After Clear the section holds only zeros, which the reader rejects just as it rejects a fresh
  // section.
  ASSERT_TRUE(section.Clear());
  EXPECT_FALSE(ReadPublishedBlock(reading));  // fresh: all zero
  tHardwareBlock block;
  PrepareHardwareBlock(block, 0x00010002, 0x00030004);
  block.TscClock = 3400.0;
  // Generation 5 makes the reader take MultiplierClock and BusClock from the record, so 3800.0
  // comes back and the bus clock is present.
  block.Generation = 5;
  block.MultiplierClock = 3800.0;
  block.BusClock = 100.0;
  ASSERT_TRUE(section.Publish(block));
  ASSERT_TRUE(ReadPublishedBlock(reading));
  std::string version;
  FormatServiceVersion(reading.VersionMS, reading.VersionLS, version);
  EXPECT_EQ(version, "Service 1.2.3.4");
  EXPECT_EQ(reading.MultiplierClock, 3800.0);
  EXPECT_TRUE(reading.HasBusClock);
  // A view opened for reading cannot be written.
  HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, kHardwareBlockName);
  ASSERT_NE(opened, nullptr);
  // The handle was opened with read access only, so a write mapping through it must fail.
  EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  CloseHandle(opened);
}

// A CreateDirectoryA failure is ignored, so a folder left over from an earlier run is reused; the
// returned path has no trailing separator.
std::string TempFolder(const char* name) {
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  std::string folder = std::string(base) + name;
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

TEST(DriverSearch, FindsTheLibraryInAPathFolderWithoutSeparator) {
  const std::string programFolder = TempFolder("kes-drv-program") + "\\";
  const std::string folder = TempFolder("kes-drv-search");
  const std::string library = folder + "\\WinRing0.dll";
  { std::ofstream(library.c_str()) << "x"; }
  char oldPath[32767];
  const DWORD oldLength = GetEnvironmentVariableA("PATH", oldPath, sizeof oldPath);
  // A folder that does not exist and an empty entry come before the real folder, which itself has
  // no trailing separator.
  SetEnvironmentVariableA("PATH", ("C:\\nowhere;;" + folder).c_str());
  EXPECT_EQ(SearchDriverLibrary(programFolder), library);
  // The service role, as LocalSystem, does not take it from there.
  EXPECT_EQ(SearchDriverLibrary(programFolder, true), "");
  SetEnvironmentVariableA("PATH", "C:\\nowhere");
  EXPECT_EQ(SearchDriverLibrary(programFolder), "");
  // Beside the program wins over PATH.
  SetEnvironmentVariableA("PATH", folder.c_str());
  const std::string beside = programFolder + "WinRing0.dll";
  { std::ofstream(beside.c_str()) << "x"; }
  // A library beside the program is found first even though PATH still lists the other folder, and
  // the service flag finds it too.
  EXPECT_EQ(SearchDriverLibrary(programFolder), beside);
  EXPECT_EQ(SearchDriverLibrary(programFolder, true), beside);
  DeleteFileA(beside.c_str());
  RemoveDirectoryA(programFolder.c_str());
  // A zero length means PATH was unset before the test, so it is deleted again instead of being
  // set to an empty string.
  SetEnvironmentVariableA("PATH", oldLength ? oldPath : nullptr);
  DeleteFileA(library.c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(LogWriter, AppendsDatedLinesToTheLogFile) {
  const std::string folder = TempFolder("kes-log");
  LogFileName = folder + "\\MorvaithSvc.log";
  DeleteFileA(LogFileName.c_str());
  LogMessage("first");
  LogMessage("Leaving Service");
  std::ifstream in(LogFileName.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  const std::string log = text.str();
  EXPECT_NE(log.find(" - first\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" - Leaving Service\r\n"), std::string::npos) << log;
  // The message does not start the line, because a date precedes it.
  EXPECT_GT(log.find(" - first"), 0u);  // a date comes first
  // A log that cannot be written drops the line and goes on.
  LogFileName = folder + "\\missing\\sub\\MorvaithSvc.log";
  LogMessage("dropped");
  LogFileName.clear();
  DeleteFileA((folder + "\\MorvaithSvc.log").c_str());
  RemoveDirectoryA(folder.c_str());
}

TEST(OwnVersion, LeftUnchangedWithoutVersionResource) {
  uint32_t most = 7;
  uint32_t least = 9;
  // Both outputs keep their previous values when the program has no version resource.
  ReadOwnVersion(most, least);  // the test program has no version resource
  EXPECT_EQ(most, 7u);
  EXPECT_EQ(least, 9u);
}

DWORD WINAPI RunWorker(void*) {
  ServiceWorker();
  return 0;
}

// Another object holds the section's name: the worker logs the failure and
// leaves at once, and no block appears. It runs on a thread of its own so
// that a worker that went on into its loop is stopped, not waited for.
TEST(ServiceWorker, LeavesWhenTheSectionCannotBeCreated) {
  // A mutex holding the section's name takes the name in the object namespace, so the worker
  // cannot create its section under it.
  HANDLE holder = CreateMutexA(nullptr, FALSE, kHardwareBlockName);
  ASSERT_NE(holder, nullptr) << GetLastError();
  const std::string folder = TempFolder("kes-worker");
  LogFileName = folder + "\\MorvaithSvc.log";
  DeleteFileA(LogFileName.c_str());
  // Cleared first, so that a worker that leaves does so because of the failure and not because a
  // stop was requested.
  StopRequested = false;
  HANDLE worker = CreateThread(nullptr, 0, RunWorker, nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  const DWORD waited = WaitForSingleObject(worker, 10000);
  // A worker still running after 10 s is asked to stop and waited for again, so the test cannot
  // hang on it.
  if (waited != WAIT_OBJECT_0) {
    StopRequested = true;
    WaitForSingleObject(worker, 10000);
  }
  CloseHandle(worker);
  StopRequested = false;
  EXPECT_EQ(waited, WAIT_OBJECT_0) << "the worker did not leave by itself";
  HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, kHardwareBlockName);
  EXPECT_EQ(section, nullptr) << "a block was published";
  if (section) CloseHandle(section);
  CloseHandle(holder);

  std::ifstream in(LogFileName.c_str(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  const std::string log = text.str();
  const size_t failed = log.find(" - Failed to initialize Shared Memory!\r\n");
  ASSERT_NE(failed, std::string::npos) << log;
  // Everything after the failure line must be exactly one line, the leaving message.
  const std::string after = log.substr(log.find('\n', failed) + 1);
  EXPECT_NE(after.find(" - Leaving Service\r\n"), std::string::npos) << log;
  EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), 1) << "only the leaving line follows: " << log;
  LogFileName.clear();
  DeleteFileA((folder + "\\MorvaithSvc.log").c_str());
  RemoveDirectoryA(folder.c_str());
}

}  // namespace
