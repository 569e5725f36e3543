// Where layout and settings values come from: one key of one section at a
// time. The applet reads its INI file through the Windows profile calls; the
// layout tool and the tests read a file or a table with the same rules
// (case-insensitive section and key names, first match wins, values trimmed).
#pragma once
#include <string>

class TIniSource {
 public:
  virtual ~TIniSource() = default;
  // The raw text of the key, trimmed; false when the section or key is absent.
  virtual bool ReadKey(const std::string& section, const std::string& key, std::string& value) const = 0;
};

// One key the applet writes back to its configuration file.
struct tIniWrite {
  std::string Section;
  std::string Key;
  std::string Value;
};

// One integer key the applet writes back (the tray menu's settings).
struct tIniIntegerWrite {
  std::string Section;
  std::string Key;
  int Value = 0;
};
