#include "applet/shell/Config_win.h"

#include <windows.h>

#include <vector>

#include "applet/shell/ShellRules.h"
#include "applet/shell/SysUtils_win.h"

std::string IniPath;

namespace {

// Returned for a key the file does not hold, so that an absent key can be
// told from one with an empty value. No value of a text line can contain it.
constexpr char kAbsent[] = "\x01\x02kes-absent\x02\x01";

}  // namespace

bool TProfileIni::ReadKey(const std::string& section, const std::string& key, std::string& value) const {
  std::vector<char> buffer(512);
  for (;;) {
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), IniPath.c_str());
    // A value that fills the buffer may have been cut: read again with more room.
    if (length + 1 >= buffer.size() && buffer.size() < 65536) {
      buffer.resize(buffer.size() * 4);
      continue;
    }
    const std::string text(buffer.data(), length);
    if (text == kAbsent) return false;
    value = text;
    return true;
  }
}

void WriteIniString(const std::string& section, const std::string& key, const std::string& text) {
  // The applet never creates its configuration file.
  if (!FileExists(IniPath)) return;
  WritePrivateProfileStringA(section.c_str(), key.c_str(), text.c_str(), IniPath.c_str());
}

void WriteIniInteger(const std::string& section, const std::string& key, int value) {
  WriteIniString(section, key, std::to_string(value));
}

void WriteIni(const tIniWrite& write) { WriteIniString(write.Section, write.Key, write.Value); }

void WriteIni(const tIniIntegerWrite& write) { WriteIniInteger(write.Section, write.Key, write.Value); }

bool FindLCorePath(tLcdSettings& settings, tIniWrite& writeBack) {
  if (FileExists(settings.LCorePath)) return false;
  // Not configured (or moved): a running LCD manager tells where it lives.
  const DWORD processId = FindProcess(kLCoreName);
  if (processId == 0) return false;
  const std::string path = GetProcessPath(processId);
  // A process whose path cannot be read keeps the configured name.
  if (path.empty()) return false;
  settings.LCorePath = path;
  if (!FileExists(path)) return false;
  writeBack = {"Common", "LCore", path};
  return true;
}
