// A wide path from the system as the 8-bit text the programs' file calls take.
#pragma once
#include <string>

// The path in the ANSI code page when every character converts as it is.
// A name the code page cannot hold ("Ł" on a Western system would become
// "L", naming another folder) is taken in its short form, which is plain
// ASCII where the volume keeps short names; the path must exist for that.
// Without a short form the lossy text is returned (and names no file).
std::string NarrowPath(const wchar_t* path);
