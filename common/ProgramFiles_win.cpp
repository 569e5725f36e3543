#include <windows.h>

#include "common/ProgramFiles_win.h"

#include "common/PathText_win.h"

#include <vector>

// Read wide and narrowed by NarrowPath, so that a program unpacked under a
// folder whose name the ANSI code page cannot hold still finds the files
// beside it.
std::string ProgramFileName() {
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::string();
    if (length < name.size()) return NarrowPath(name.data());
    name.resize(name.size() * 2);
  }
}

std::string ProgramFolder() {
  const std::string file = ProgramFileName();
  const size_t slash = file.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}
