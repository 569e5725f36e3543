/*
 * Formats dates and times from a pattern of letter runs, quoted literals and separators, and
 * computes weekdays and ISO week numbers by counting days from 1970-01-01. TTextOut keeps
 * snprintf's contract: it stores what fits with a terminator and counts the full length. This lets
 * the std::string overload format once into a stack buffer and, when the text is longer, again
 * into an exact allocation. The pattern is scanned twice: HasAmPm first decides for the whole
 * pattern whether hours use a 12-hour clock, then the main loop emits each token in turn.
 */
#include "applet/lcd/DatePattern.h"

#include "applet/lcd/Decimal.h"
#include "common/Text.h"

namespace {

// The formatted text, written into a caller's buffer: what does not fit is
// counted but not stored, as snprintf does.
class TTextOut {
 public:
  TTextOut(char* out, size_t size) : out_(out), size_(size) {}
  void Put(char c) {
    // One byte is always kept for the terminator: with size 4, only the first three characters are
    // stored, while length_ keeps counting.
    if (length_ + 1 < size_) out_[length_] = c;
    ++length_;
  }
  void Put(std::string_view s) {
    for (char c : s) Put(c);
  }
  // The decimal value with at least width characters, zeros after any sign
  // ("%0*d").
  void Number(int value, int width) {
    char digits[20];
    const int count = WriteDecimal(Magnitude(value), digits);
    if (value < 0) Put('-');
    // The sign takes one place of the width: -5 with width 3 gives '-', one '0', then "5", so
    // "-05".
    for (int pad = width - count - (value < 0); pad > 0; --pad) Put('0');
    Put(std::string_view(digits, static_cast<size_t>(count)));
  }
  size_t Finish() {
    // The terminator goes after the stored text, or into the last byte when the text was cut; a
    // size of 0 writes nothing.
    if (size_ > 0) out_[length_ < size_ ? length_ : size_ - 1] = '\0';
    return length_;
  }

 private:
  char* out_;
  size_t size_;
  size_t length_ = 0;
};

// Days from 1970-01-01 of a proleptic Gregorian date (any month is folded
// into the year first, so out-of-range months stay well defined).
long long DaysFromCivil(long long y, long long m, long long d) {
  // C++ division truncates, so month 13 becomes January of the next year, and month 0 becomes
  // (0-1)%12+1 = 0, which the next line turns into December of the year before.
  y += (m - 1) / 12;
  m = (m - 1) % 12 + 1;
  if (m <= 0) m += 12, y -= 1;
  // January and February count as months of the previous year, so the shifted year starts in March
  // and any leap day falls at its end.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Rounds towards negative infinity, where plain division truncates: FloorDiv(-1, 7) is -1 while -1
// / 7 is 0.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int YearOfDay(long long z) {
  z += 719468;
  const long long era = FloorDiv(z, 146097);
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long m = mp + (mp < 10 ? 3 : -9);
  // Only the year is recovered; the (m <= 2) term moves January and February back from the
  // March-based year into their calendar year.
  return static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Whether s holds token at p, ignoring letter case.
bool StartsWithNoCase(std::string_view s, size_t p, std::string_view token) {
  // Callers pass p < s.size(), so the unsigned subtraction cannot wrap.
  if (s.size() - p < token.size()) return false;
  for (size_t i = 0; i < token.size(); ++i)
    if (UpperChar(s[p + i]) != UpperChar(token[i])) return false;
  return true;
}

// The am/pm tokens, longest first.
size_t AmPmLength(std::string_view s, size_t p) {
  if (StartsWithNoCase(s, p, "am/pm")) return 5;
  if (StartsWithNoCase(s, p, "ampm")) return 4;
  if (StartsWithNoCase(s, p, "a/p")) return 3;
  return 0;
}

bool HasAmPm(std::string_view s) {
  for (size_t p = 0; p < s.size(); ++p) {
    // Quoted literals are skipped, so "am" inside quotes does not switch to the 12-hour clock. An
    // unclosed quote makes the rest literal, as the formatter treats it too.
    if (s[p] == '"' || s[p] == '\'') {
      const size_t end = s.find(s[p], p + 1);
      if (end == std::string_view::npos) return false;
      p = end;
    } else if (AmPmLength(s, p)) {
      return true;
    }
  }
  return false;
}

}  // namespace

const TDateLocale& DefaultDateLocale() {
  static const TDateLocale locale = {
      {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
      {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
      {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
      {"January", "February", "March", "April", "May", "June", "July", "August", "September",
       "October", "November", "December"},
      "/",
      ":",
      "AM",
      "PM",
  };
  return locale;
}

int DayOfWeek(int year, int month, int day) {
  const long long z = DaysFromCivil(year, month, day);  // 1970-01-01 was a Thursday
  // The +7 keeps a negative remainder for dates before 1970 in range. Day 0 gives (0+7+4)%7 = 4,
  // which is Thursday when Sunday is 0.
  return static_cast<int>(((z % 7) + 7 + 4) % 7);
}

int IsoWeekNumber(int year, int month, int day) {
  const long long z = DaysFromCivil(year, month, day);
  const int sinceMonday = (DayOfWeek(year, month, day) + 6) % 7;
  // Each ISO week is counted in the year that holds its Thursday. A Friday, 1 January belongs to
  // the previous year's last week, because its Thursday falls in December.
  const long long thursday = z - sinceMonday + 3;
  const long long firstOfYear = DaysFromCivil(YearOfDay(thursday), 1, 1);
  return static_cast<int>((thursday - firstOfYear) / 7 + 1);
}

std::string FormatDateTime(std::string_view pattern, const TDateTimeParts& t, const TDateLocale& locale) {
  char text[64];
  const size_t n = FormatDateTime(text, sizeof text, pattern, t, locale);
  // A text of 64 characters or more takes a second pass; n + 1 lets the terminator land on the
  // string's own end.
  if (n < sizeof text) return std::string(text, n);
  std::string out(n, '\0');
  FormatDateTime(out.data(), n + 1, pattern, t, locale);
  return out;
}

size_t FormatDateTime(char* text, size_t size, std::string_view pattern, const TDateTimeParts& t,
                      const TDateLocale& locale) {
  TTextOut out(text, size);
  // This is decided for the whole pattern before the loop, so an hour run that comes before the
  // am/pm token is already on the 12-hour clock.
  const bool twelveHour = HasAmPm(pattern);
  const int dow = DayOfWeek(t.year, t.month, t.day);
  // A month outside 1..12 falls back to the first month's names instead of indexing outside the
  // arrays.
  const int monthIndex = t.month >= 1 && t.month <= 12 ? t.month - 1 : 0;
  char lastToken = 0;
  size_t p = 0;
  while (p < pattern.size()) {
    const char c = pattern[p];
    if (c == '"' || c == '\'') {
      size_t end = pattern.find(c, p + 1);
      // An unclosed quote makes the rest of the pattern literal; p then passes the end and the
      // loop stops.
      if (end == std::string_view::npos) end = pattern.size();
      out.Put(pattern.substr(p + 1, end - p - 1));
      p = end + 1;
      continue;
    }
    // '/' and ':' always take the locale's separators, so a literal slash or colon must be quoted.
    if (c == '/') { out.Put(locale.dateSeparator); ++p; continue; }
    if (c == ':') { out.Put(locale.timeSeparator); ++p; continue; }
    if (const size_t len = AmPmLength(pattern, p)) {
      const bool pm = t.hour >= 12;
      if (len == 3) {  // a/p, in the letter case of the pattern
        // "a/p" gives 'a' or 'p' and "A/P" gives 'A' or 'P'. The am/pm branch likewise copies "am"
        // or "pm" in the pattern's own letter case, while "ampm" takes the locale's texts.
        const char letter = pm ? pattern[p + 2] : pattern[p];
        out.Put(letter);
      } else if (len == 5) {  // am/pm, in the letter case of the pattern
        out.Put(pattern.substr(pm ? p + 3 : p, 2));
      } else {
        out.Put(pm ? locale.pmText : locale.amText);
      }
      p += len;
      lastToken = 'A';
      continue;
    }
    char token = UpperChar(c);
    if (token < 'A' || token > 'Z') { out.Put(c); ++p; continue; }
    size_t count = 1;
    while (p + count < pattern.size() && UpperChar(pattern[p + count]) == token) ++count;
    // An M run right after an hour run means minutes. Separators do not change lastToken, so in
    // "hh:mm" the "mm" still follows 'H' and prints minutes.
    if (token == 'M' && lastToken == 'H') token = 'N';
    // A run of one letter is one token; longer runs than a token knows
    // take its longest form.
    const int n = static_cast<int>(count);
    switch (token) {
      case 'D':
        if (n <= 2) out.Number(t.day, n);
        else out.Put(n == 3 ? locale.shortDayNames[dow] : locale.longDayNames[dow]);
        break;
      case 'M':
        if (n <= 2) out.Number(t.month, n);
        else out.Put(n == 3 ? locale.shortMonthNames[monthIndex] : locale.longMonthNames[monthIndex]);
        break;
      case 'Y':
        // Two-digit years stay non-negative: -1 gives ((-1 % 100) + 100) % 100 = 99. Longer runs
        // print at least four digits.
        if (n <= 2) out.Number(((t.year % 100) + 100) % 100, 2);
        else out.Number(t.year, 4);
        break;
      case 'H': {
        int h = t.hour;
        // On the 12-hour clock, 0 and 12 show as 12 and 13 shows as 1.
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        out.Number(h, n == 1 ? 1 : 2);
        break;
      }
      case 'N': out.Number(t.minute, n == 1 ? 1 : 2); break;
      case 'S': out.Number(t.second, n == 1 ? 1 : 2); break;
      // Runs of one or two Z letters print the milliseconds without padding; three or more pad to
      // three digits.
      case 'Z': out.Number(t.millisecond, n <= 2 ? 1 : 3); break;
      // Other letters are copied as their whole run, and lastToken still records them, so "hTm"
      // prints "T" and the M after it means month.
      default: out.Put(pattern.substr(p, count)); break;
    }
    lastToken = token;
    p += count;
  }
  return out.Finish();
}
