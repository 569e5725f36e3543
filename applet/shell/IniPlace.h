// Where the applet takes its configuration file from, free of the platform.
#pragma once
#include <functional>
#include <string>

// The configuration file's place at start:
// - Path: the file to read. The file beside the program wins; else the one
//   under "Kestrani\" in the user's folder (its name is the program's name
//   with ".ini"), also when it does not exist (the start then reports it).
// - When neither exists but the installed default layout does ("Default\"
//   beside the program), CopyFrom names it: the caller copies it, with its
//   background, to Path and BackgroundCopyFrom to Background. Should the
//   copy not be there afterwards, the default is read in place (Fallback),
//   so that the applet still starts; its writes are then lost.
// The default is copied only into a resolved user folder (not empty).
struct tIniPlace {
  std::string Path;
  std::string CopyFrom;            // empty: nothing to copy
  std::string BackgroundCopyFrom;  // the default's background
  std::string Background;          // where the copied background goes
  std::string Fallback;            // the default itself, when the copy failed
};
tIniPlace ChooseIniPlace(const std::string& programPath, const std::string& userFolder,
                         const std::function<bool(const std::string&)>& exists);

// The file to read once the copy of place.CopyFrom has been tried: Path when
// it exists now, else the default in place.
std::string IniPathAfterCopy(const tIniPlace& place, const std::function<bool(const std::string&)>& exists);
