/*
 * Reads the user's decimal separator from the locale on the first call and keeps it for the
 * process.
 */
#include <windows.h>

#include "common/DecimalSeparator_win.h"

namespace {

char ReadDecimalSeparator() {
  char text[16] = {};
  return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, sizeof text) > 1 ? text[0] : '.';
}

}  // namespace

char UserDecimalSeparator() {
  static const char separator = ReadDecimalSeparator();
  return separator;
}
