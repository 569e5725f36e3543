// The small text helpers of both programs, in one place: trimming, ASCII
// case and case-insensitive comparison and lookup. Byte-wise, ASCII letters
// only: the texts are INI keys, font names, switches, options and paths whose
// letters outside ASCII are compared as they are.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The characters each caller trims.
constexpr char kBlanks[] = " \t";                  // INI values: blanks and tabs
constexpr char kWhiteSpace[] = " \t\r\n\v\f";      // INI lines and names
constexpr char kLineBlanks[] = " \t\r\n";          // command-line and readings text

// text without the given characters at its start and end.
std::string Trim(std::string_view text, const char* characters = kWhiteSpace);

char UpperChar(char c);
char LowerChar(char c);
std::string UpperText(std::string_view text);
std::string LowerText(std::string_view text);

// Equal without regard to ASCII case.
bool EqualNoCase(std::string_view a, std::string_view b);

// Index of the first entry equal to text without regard to case; 0 when none.
int IndexOfText(std::string_view text, const std::vector<std::string>& list);
