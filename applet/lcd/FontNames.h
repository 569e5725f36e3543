// The configuration names of the LCD's text fonts, in font id order: the
// names the layout's ".Font" keys give and the glyph sheet shows.
#pragma once

constexpr int kFontCount = 8;  // configurable text fonts, ids 0..7
inline constexpr const char* kFontNames[kFontCount] = {"5x7", "4x7", "5x6", "4x6", "4x5", "D7x10", "D7x12", "D8x14"};
