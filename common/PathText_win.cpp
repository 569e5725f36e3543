#include "common/PathText_win.h"

#include <windows.h>

#include <vector>

namespace {

// The text in the ANSI code page; exact is false when a character had no
// equal there (no best-fit letters: they would name other files).
std::string ToAnsi(const wchar_t* text, bool& exact) {
  exact = true;
  // The UTF-8 code page holds every character and takes no "used default"
  // flag (the call would fail with one).
  const bool utf8 = GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultFlag = utf8 ? nullptr : &usedDefault;
  const int size = WideCharToMultiByte(CP_ACP, flags, text, -1, nullptr, 0, nullptr, usedDefaultFlag);
  if (size <= 1) return std::string();
  std::string narrow(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, flags, text, -1, &narrow[0], size, nullptr, usedDefaultFlag);
  narrow.resize(static_cast<size_t>(size - 1));
  exact = usedDefault == FALSE;
  return narrow;
}

}  // namespace

std::string NarrowPath(const wchar_t* path) {
  if (path == nullptr) return std::string();
  bool exact = true;
  const std::string narrow = ToAnsi(path, exact);
  if (exact) return narrow;
  const DWORD length = GetShortPathNameW(path, nullptr, 0);
  if (length == 0) return narrow;
  std::vector<wchar_t> shortPath(length);
  if (GetShortPathNameW(path, shortPath.data(), length) == 0) return narrow;
  const std::string shortNarrow = ToAnsi(shortPath.data(), exact);
  return exact ? shortNarrow : narrow;
}
