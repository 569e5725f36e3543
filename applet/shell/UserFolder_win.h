// The user's own folders (local application data, pictures) for the
// configuration file and the captures, and the first copy of the installed
// default layout into the user's folder.
#pragma once
#include <windows.h>

#include <string>

#include "applet/shell/IniPlace.h"

// The known folder (for the desktop's user when elevated), with a trailing
// separator. When the known-folder call is missing or fails (an elevated
// applet without a running desktop shell gets a lone separator) the folder
// of the CSIDL is taken instead, so that nothing lands in a drive's root.
// Empty when neither can be had. A folder whose name the ANSI code page
// cannot hold comes in its short form (see NarrowPath).
std::string GetUserFolder(const GUID& folderId, int csidl);

// The configuration file to read: the place ChooseIniPlace gives, after
// copying the installed default layout (INI file, then its background when
// the user has none) into the user's folder where it says so.
std::string PrepareIniPath(const std::string& programPath, const std::string& userFolder);
