/*
 * Byte-wise text helpers. Trim strips a given set of characters from both ends. The case functions
 * change only ASCII letters, and EqualNoCase and IndexOfText compare through LowerChar, so letters
 * outside ASCII match only byte for byte.
 */
#include "common/Text.h"

#include <cstring>

std::string Trim(std::string_view text, const char* characters) {
  // std::strchr also matches the terminating NUL of characters, so the '\0' tests stop embedded
  // NUL bytes of text from being trimmed; for example, Trim("  a\t") gives "a".
  size_t b = 0, e = text.size();
  while (b < e && std::strchr(characters, text[b]) != nullptr && text[b] != '\0') ++b;
  while (e > b && std::strchr(characters, text[e - 1]) != nullptr && text[e - 1] != '\0') --e;
  return std::string(text.substr(b, e - b));
}

char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string UpperText(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperChar(c);
  return upper;
}

std::string LowerText(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerChar(c);
  return lower;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

int IndexOfText(std::string_view text, const std::vector<std::string>& list) {
  for (size_t i = 0; i < list.size(); ++i)
    if (EqualNoCase(text, list[i])) return static_cast<int>(i);
  // A text found in no entry and a match at entry 0 both return 0.
  return 0;
}
