// The user's regional texts that the LCD's date and time texts use, read
// once from the user's default locale (the decimal separator of the
// real-clock page is common/DecimalSeparator_win.h).
#pragma once
#include "applet/lcd/DatePattern.h"

// Day and month names, date and time separators, AM and PM texts.
const TDateLocale& UserDateLocale();
