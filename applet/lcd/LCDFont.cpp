/*
 * Builds the LCD fonts from stored glyph entries and draws text right-aligned at xRight, laying
 * glyphs out from the right edge leftwards and inverting their pixels on the frame. Each tLCDFont
 * holds its glyphs plus prepared rows of three bytes a pixel, which let a glyph inside the clip be
 * inverted directly. Glyphs that cross the clip are gathered into an ink mask that is inverted
 * once after the text. The fonts are built lazily, and Init and Free calls are counted, so the
 * last Free clears them until the next use.
 */
#include "applet/lcd/LCDFont.h"

#include <array>
#include <climits>

#include "applet/lcd/LCDFontData.h"

namespace {

constexpr int kSpaceGlyph = 11;

struct TStoredFont {
  const uint8_t* entries;
  int count;
  int entrySize;
};

// Slots 0..7 are the text fonts by id, slot 8 the icon font.
constexpr int kIconSlot = 8;
const TStoredFont kStored[9] = {
    {&kLcdFont5x7[0][0], 96, 10},   {&kLcdFont4x7[0][0], 14, 10},   {&kLcdFont5x6[0][0], 14, 10},
    {&kLcdFont4x6[0][0], 14, 10},   {&kLcdFont4x5[0][0], 14, 10},   {&kLcdFontD7x10[0][0], 14, 12},
    {&kLcdFontD7x12[0][0], 14, 14}, {&kLcdFontD8x14[0][0], 14, 30}, {&kLcdFontIcons[0][0], 2, 71},
};

std::array<tLCDFont, 9> gFonts;
int gStartCount = 0;
bool gBuilt = false;

void BuildFonts() {
  for (int i = 0; i < 9; ++i) gFonts[i] = tLCDFont(kStored[i].entries, kStored[i].count, kStored[i].entrySize);
  gBuilt = true;
}

// Ids outside the known ones use slot 0 instead of indexing past the array.
int SlotOf(int fontId) {
  if (fontId == kFontIcons) return kIconSlot;
  if (fontId >= 1 && fontId <= 7) return fontId;
  return 0;
}

// Lays the text out from xRight leftwards and inverts its glyphs: a glyph
// wholly inside the canvas's clip straight from its prepared rows, any other
// through mask, inverted by the caller. Without a canvas it only measures.
// Returns the left edge.
int AddText(const TLcdCanvas* canvas, TLcdInkMask* mask, int fontId, int xRight, std::string_view text, int yTop) {
  const tLCDFont& font = GetLcdFont(fontId);
  int x = xRight;
  // The text is walked from its last character because each glyph's left edge is its right edge
  // minus its width.
  for (size_t i = text.size(); i-- > 0;) {
    const int index = LcdGlyphIndex(static_cast<unsigned char>(text[i]));
    if (index < font.Count()) {
      const tLCDGlyph& g = font.Glyph(index);
      x = x < INT_MIN + g.Width ? INT_MIN : x - g.Width;  // far left stays far left
      if (!canvas) continue;
      // The prepared path needs prepared rows and a glyph wholly inside the clip; every other
      // glyph is added to the mask, which the caller inverts.
      if (g.Xor != nullptr && canvas->Holds(x, yTop, g.Width, g.Height))
        canvas->InvertPrepared(x, yTop, g.Width, g.Xor, g.InkRows);
      else
        mask->AddBits(x, yTop, g.Width, g.Height, g.Image, g.RowBytes);
    } else {
      // A character this font has no glyph for is drawn alone in kFont5x7, and layout continues
      // from that glyph's left edge.
      x = AddText(canvas, mask, kFont5x7, x, text.substr(i, 1), yTop);
    }
  }
  return x;
}

int DrawText(const TLcdCanvas* canvas, int fontId, int xRight, std::string_view text, int yTop) {
  if (!canvas) return AddText(nullptr, nullptr, fontId, xRight, text, yTop);
  // The mask gathers the glyphs that cross the clip, and they are inverted together once AddText
  // has finished.
  TLcdInkMask mask;
  const int x = AddText(canvas, &mask, fontId, xRight, text, yTop);
  canvas->InvertMask(mask);
  return x;
}

}  // namespace

tLCDFont::tLCDFont(const uint8_t* entries, int count, int entrySize) {
  glyphs_.reserve(count);
  size_t prepared = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = entries + i * entrySize;
    tLCDGlyph g;
    g.Width = e[0];
    g.Height = e[1];
    // Each row gets an equal share of the entry after its two size bytes: a 16-byte entry of
    // height 7 gives 14 / 7 = 2 bytes a row. A height of 0 gives 0.
    g.RowBytes = static_cast<uint8_t>(g.Height ? (entrySize - 2) / g.Height : 0);
    g.Image = e + 2;
    glyphs_.push_back(g);
    // Only glyphs up to 32 rows get prepared rows, because InkRows holds one bit a row shifted
    // from 1u.
    if (g.Height <= 32) prepared += 3u * g.Width * g.Height;
  }
  // The prepared rows, filled once the storage no longer moves.
  xor_.assign(prepared, 0);
  uint8_t* out = xor_.data();
  for (tLCDGlyph& g : glyphs_) {
    if (g.Height > 32) continue;
    g.Xor = out;
    for (int y = 0; y < g.Height; ++y)
      for (int x = 0; x < g.Width; ++x, out += 3)
        if (g.Ink(x, y)) {
          // All three bytes of an inked pixel are 0xFF, so inverting with them flips that pixel;
          // the other bytes stay 0 and leave their pixels unchanged.
          out[0] = out[1] = out[2] = 0xFF;
          g.InkRows |= 1u << y;
        }
  }
}

void InitLcdFonts() {
  // GetLcdFont may already have built the fonts, so the first Init only builds when they are not
  // built yet.
  if (gStartCount++ == 0 && !gBuilt) BuildFonts();
}

void FreeLcdFonts() {
  // A Free without a matching Init does nothing; only the last release clears the fonts, and
  // GetLcdFont rebuilds them on next use.
  if (gStartCount == 0 || --gStartCount > 0) return;
  for (tLCDFont& f : gFonts) f.Clear();
  gBuilt = false;
}

const tLCDFont& GetLcdFont(int fontId) {
  if (!gBuilt) BuildFonts();
  return gFonts[SlotOf(fontId)];
}

namespace {

constexpr int GlyphIndexOf(unsigned char ch) {
  if (ch <= 1) return ch;
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= '!' && ch <= '+') return ch - 19;
  if (ch >= ';' && ch <= 127) return ch - 32;
  switch (ch) {
    case ':': return 10;
    case ',': return 12;
    case '.': return 13;
    case '-': return 25;
    case '/': return 26;
    case 176: return 95;
    default: return kSpaceGlyph;
  }
}

struct TGlyphIndexTable {
  uint8_t index[256];
};
constexpr TGlyphIndexTable MakeGlyphIndexTable() {
  TGlyphIndexTable t{};
  for (int ch = 0; ch < 256; ++ch) t.index[ch] = static_cast<uint8_t>(GlyphIndexOf(static_cast<unsigned char>(ch)));
  return t;
}
// The table is filled at compile time, so LcdGlyphIndex costs one array read for any byte.
constexpr TGlyphIndexTable kGlyphIndex = MakeGlyphIndexTable();

}  // namespace

int LcdGlyphIndex(unsigned char ch) { return kGlyphIndex.index[ch]; }

int DrawLcdText(TLcdFrame* target, int fontId, int xRight, std::string_view text, int yTop) {
  if (!target) return DrawText(nullptr, fontId, xRight, text, yTop);
  const TLcdCanvas canvas(*target);
  return DrawText(&canvas, fontId, xRight, text, yTop);
}

int DrawLcdText(const TLcdCanvas& target, int fontId, int xRight, std::string_view text, int yTop) {
  return DrawText(&target, fontId, xRight, text, yTop);
}

int MeasureLcdText(int fontId, std::string_view text) {
  const int x = DrawText(nullptr, fontId, 0, text, 0);
  // The width is the distance from the left edge to 0: a left edge of -17 means 17. A left edge
  // stuck at INT_MIN reports INT_MAX.
  return x == INT_MIN ? INT_MAX : -x;
}
