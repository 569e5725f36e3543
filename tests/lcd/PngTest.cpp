/*
 * Checks EncodePng without a PNG library. The test walks the chunk structure itself, verifies each
 * CRC with zlib's crc32, joins the IDAT data and inflates it with uncompress. It then compares
 * each row's filter byte and RGB triples with the input pixels. Noise, a glyph sheet, rows wider
 * than the deflate window and a single pixel are each encoded and read back. A separate test
 * covers zero sizes and a write into a missing directory.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>

#include "applet/lcd/LCDFontSheet.h"
#include "applet/lcd/PngWrite.h"

namespace {

// Reads four bytes as a big-endian unsigned value, the byte order PNG uses for lengths and CRCs.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Walks the chunks, checks every CRC, returns the IDAT data and the header.
bool ReadPng(const std::vector<uint8_t>& png, std::vector<uint8_t>& idat, uint32_t& w, uint32_t& h) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || std::memcmp(png.data(), sig, 8) != 0) return false;
  size_t p = 8;
  bool end = false;
  // Each chunk has a 4-byte length, a 4-byte type, the data and a 4-byte CRC (12 + len bytes). The
  // CRC covers the type and the data.
  while (p + 12 <= png.size() && !end) {
    const uint32_t len = Be32(&png[p]);
    if (p + 12 + len > png.size()) return false;
    const std::string type(reinterpret_cast<const char*>(&png[p + 4]), 4);
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &png[p + 4], len + 4));
    if (crc != Be32(&png[p + 8 + len])) return false;
    const uint8_t* d = &png[p + 8];
    if (type == "IHDR") {
      w = Be32(d), h = Be32(d + 4);
      // The encoder must write bit depth 8 and colour type 2, i.e. 8-bit RGB.
      if (d[8] != 8 || d[9] != 2) return false;
    } else if (type == "IDAT") {
      idat.insert(idat.end(), d, d + len);
    } else if (type == "IEND") {
      end = true;
    }
    p += 12 + len;
  }
  // A valid file must end exactly at IEND, with no trailing bytes.
  return end && p == png.size();
}

}  // namespace

// zlib reads the image back pixel for pixel (this checks the CRCs, the
// deflate stream and the Adler-32 sum).
void ExpectReadsBack(const std::vector<TRgb>& px, int w, int h) {
  const std::vector<uint8_t> png = EncodePng(px.data(), w, h);
  std::vector<uint8_t> idat;
  uint32_t gw = 0, gh = 0;
  ASSERT_TRUE(ReadPng(png, idat, gw, gh));
  EXPECT_EQ(gw, uint32_t(w));
  EXPECT_EQ(gh, uint32_t(h));
  // Each row is one filter byte followed by three bytes per pixel; for w = 200, that is 601 bytes.
  const size_t stride = 1 + 3 * size_t(w);
  // One spare byte lets a stream that inflates longer than expected show up in the length check
  // below.
  std::vector<uint8_t> raw(h * stride + 1);
  uLongf rawLen = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawLen, idat.data(), idat.size()), Z_OK);
  ASSERT_EQ(rawLen, uLongf(h * stride));
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &raw[y * stride];
    // Every row must use filter type 0, with no prediction.
    ASSERT_EQ(row[0], 0);
    for (int x = 0; x < w; ++x) {
      const TRgb& p = px[size_t(y) * w + x];
      ASSERT_EQ(row[1 + 3 * x], p.r) << x << "," << y;
      ASSERT_EQ(row[2 + 3 * x], p.g) << x << "," << y;
      ASSERT_EQ(row[3 + 3 * x], p.b) << x << "," << y;
    }
  }
}

TEST(PngWrite, ZlibReadsBackTheSamePixels) {
  {
    SCOPED_TRACE("noise: literals only");
    const int w = 200, h = 120;
    std::vector<TRgb> px(w * h);
    uint32_t seed = 1;
    for (TRgb& p : px) {
      // A linear congruential step gives repeatable noise with few matches for deflate to reuse.
      seed = seed * 1103515245u + 12345u;
      p = TRgb{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)};
    }
    ExpectReadsBack(px, w, h);
  }
  {
    SCOPED_TRACE("glyph sheet: runs and repeated rows of every length");
    const TRgbImage sheet = RenderGlyphSheet(5);
    ExpectReadsBack(sheet.px, sheet.width, sheet.height);
  }
  {
    SCOPED_TRACE("rows longer than the deflate window");
    const int w = 11000, h = 3;
    std::vector<TRgb> px(w * h, kWhite);
    // Every seventh pixel of the middle row is black. At 11000 pixels, one row is 33001 bytes,
    // longer than deflate's 32 KiB window.
    for (int x = 0; x < w; x += 7) px[w + x] = kBlack;
    ExpectReadsBack(px, w, h);
  }
  {
    SCOPED_TRACE("one pixel");
    ExpectReadsBack({TRgb{1, 2, 3}}, 1, 1);
  }
}

TEST(PngWrite, EmptySizesGiveNothingAndUnwritablePathsFail) {
  const TRgb pixel = kBlack;
  const std::vector<uint8_t> png = EncodePng(&pixel, 1, 1);
  // A zero width yields an empty vector even with no pixel buffer.
  EXPECT_TRUE(EncodePng(nullptr, 0, 5).empty());
  EXPECT_FALSE(WriteBinaryFile("/nonexistent-dir/x.png", png));
}
