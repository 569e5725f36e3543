/*
 * Reads an INI text into a list of sections of key and value entries, with lower-cased names, and
 * answers key lookups from that list. Load reads the whole file and hands it to Parse, which
 * rebuilds the list from scratch.
 */
#include "applet/lcd/IniFile.h"

#include "common/Text.h"

#include <fstream>
#include <sstream>

void TIniFile::Parse(const std::string& text) {
  sections_.clear();
  TSection* current = nullptr;
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;  // a UTF-8 byte order mark
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty()) continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      // A header without ']' takes the rest of the line as its name; "[ Main ]" gives "main".
      std::string name = LowerText(Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
      sections_.push_back(TSection{name, {}});
      current = &sections_.back();
      continue;
    }
    size_t eq = line.find('=');
    // Keys before the first section and lines without '=' are dropped.
    if (current == nullptr || eq == std::string::npos) continue;
    std::string value = Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    current->Entries.push_back(TEntry{LowerText(Trim(line.substr(0, eq))), value});
  }
}

bool TIniFile::Load(const std::string& path) {
  // The list is emptied first, so a file that cannot be opened leaves no sections.
  sections_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  Parse(text.str());
  return true;
}

bool TIniFile::ReadKey(const std::string& section, const std::string& key, std::string& value) const {
  std::string s = LowerText(Trim(section)), k = LowerText(Trim(key));
  for (const TSection& sec : sections_) {
    if (sec.Name != s) continue;
    for (const TEntry& e : sec.Entries)
      if (e.Key == k) {
        value = e.Value;
        return true;
      }
    return false;  // only the first section of that name is searched
  }
  return false;
}
