/*
 * Decides which configuration file to read and what to copy first. It tests paths only through the
 * given exists callback, never touching files itself. ChooseIniPlace runs before the copy, and
 * IniPathAfterCopy runs after the caller has tried it.
 */
#include "applet/shell/IniPlace.h"

#include "applet/shell/WindowRules.h"

tIniPlace ChooseIniPlace(const std::string& programPath, const std::string& userFolder,
                         const std::function<bool(const std::string&)>& exists) {
  tIniPlace place;
  const std::string beside = ReplaceExtension(programPath, ".ini");
  if (exists(beside)) {
    place.Path = beside;
    return place;
  }
  const std::string fileName = FileNamePart(beside);
  place.Path = userFolder + "Kestrani\\" + fileName;
  // With an empty user folder, Path stays relative ("Kestrani\" plus the name), and no default is
  // copied there.
  if (userFolder.empty() || exists(place.Path)) return place;
  const std::string installed = FolderPart(programPath) + "Default\\" + fileName;
  if (!exists(installed)) return place;
  place.CopyFrom = installed;
  place.BackgroundCopyFrom = ReplaceExtension(installed, ".bmp");
  place.Background = ReplaceExtension(place.Path, ".bmp");
  place.Fallback = installed;
  return place;
}

std::string IniPathAfterCopy(const tIniPlace& place, const std::function<bool(const std::string&)>& exists) {
  if (place.CopyFrom.empty() || exists(place.Path)) return place.Path;
  return place.Fallback;
}
