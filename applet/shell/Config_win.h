// The applet's configuration file on the profile-file calls: the key source
// the layout reader uses, the writes of the tray toggles and the "Debug"
// keys, and the LCore.exe lookup that goes with the "Date" item.
#pragma once
#include <string>

#include "applet/lcd/IniSource.h"
#include "applet/lcd/Layout.h"

// Full path of the configuration file (set by program start).
extern std::string IniPath;

// Reads IniPath anew on every key with GetPrivateProfileStringA. Section and
// key names match without regard to case, so "Network" and "NetWork" (or
// "NVidia" and "nVidia") are one section. An absent key is told from an
// empty value.
class TProfileIni : public TIniSource {
 public:
  bool ReadKey(const std::string& section, const std::string& key, std::string& value) const override;
};

// Write one key only when a file exists at IniPath.
void WriteIniString(const std::string& section, const std::string& key, const std::string& text);
void WriteIniInteger(const std::string& section, const std::string& key, int value);
// The same for a key the applet core asks to write back.
void WriteIni(const tIniWrite& write);
void WriteIni(const tIniIntegerWrite& write);

// The applet's part of the "Date" settings, after the layout was read: when
// no file exists at LCorePath, a running "LCore.exe" gives the path. True when
// a file exists there, with writeBack set to the "Common"/"LCore" key that
// keeps it. A process whose path cannot be read leaves LCorePath as
// configured.
bool FindLCorePath(tLcdSettings& settings, tIniWrite& writeBack);
