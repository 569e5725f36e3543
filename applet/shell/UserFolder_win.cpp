/*
 * Finds where the configuration file should live and makes it ready. GetUserFolder tries the
 * known-folder lookup first, then the CSIDL folder, and accepts a text only when IsResolvedFolder
 * says it names a folder. PrepareIniPath asks ChooseIniPlace for a place and copies the files it
 * names before IniPathAfterCopy gives the path to read.
 */
#include "applet/shell/UserFolder_win.h"

#include "applet/shell/SysUtils_win.h"
#include "applet/shell/WindowRules.h"
#include "common/ProgramFiles_win.h"

std::string GetUserFolder(const GUID& folderId, int csidl) {
  if (HasKnownFolderApi()) {
    const std::string known = GetKnownFolder(folderId);
    if (IsResolvedFolder(known)) return known;
  }
  const std::string special = GetSpecialFolder(csidl);
  return IsResolvedFolder(special) ? special : std::string();
}

std::string PrepareIniPath(const std::string& programPath, const std::string& userFolder) {
  const auto exists = [](const std::string& path) { return FileExists(path); };
  const tIniPlace place = ChooseIniPlace(programPath, userFolder, exists);
  if (!place.CopyFrom.empty()) {
    // The folder may not exist yet; if it does exist, this call fails and the copy goes ahead
    // anyway.
    CreateDirectoryA(FolderPart(place.Path).c_str(), nullptr);
    // Never over a file of the user's: the copy fails when one exists.
    if (CopyFileA(place.CopyFrom.c_str(), place.Path.c_str(), TRUE))
      CopyFileA(place.BackgroundCopyFrom.c_str(), place.Background.c_str(), TRUE);
  }
  return IniPathAfterCopy(place, exists);
}
