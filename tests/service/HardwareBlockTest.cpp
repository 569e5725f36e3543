/*
 * Checks the writer and the reader of the shared hardware record against each other through one
 * sample block. PrepareHardwareBlock and UpdateHardwareBlock fill the record, StoreBlockLoads
 * fills its loads, and RoundHalfEven rounds TjMax; ReadHardwareBlock then accepts or rejects the
 * raw bytes and chooses which clocks a reader sees. In the table's cases, a record is accepted
 * only at size 296 or 316 and only when it fits the readable length. The record's own multiplier
 * and bus clocks are used only for 316-byte records whose generation's low byte is in 1..11 or is
 * 13; every other accepted case falls back to the TSC clock and has no bus clock.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service/HardwareBlock.h"

namespace {

// TscClock (3400) differs from MultiplierClock (3601.5), so each check can tell which of the two
// clocks the reader chose.
tHardwareBlock SampleBlock(uint32_t recordSize, uint32_t generation) {
  tHardwareBlock block;
  PrepareHardwareBlock(block, 0x00010002, 0x00030004);
  block.RecordSize = recordSize;
  block.Signature = 0x000306C3;
  block.TjMax = 100;
  block.TscClock = 3400.0;
  block.CpuClock = 3600.0;
  block.Temperatures[0] = 41.0;
  block.Temperatures[15] = 47.0;
  block.Generation = generation;
  block.MultiplierClock = 3601.5;
  block.BusClock = 100.04;
  return block;
}

struct tReaderCase {
  const char* Name;
  uint32_t RecordSize;
  uint32_t Generation;
  bool Accepted;
  bool MultiplierValid;  // MultiplierClock and BusClock taken from the record
};

class ReaderRules : public ::testing::TestWithParam<tReaderCase> {};

TEST_P(ReaderRules, AcceptsAndChoosesClocks) {
  const tReaderCase& c = GetParam();
  const tHardwareBlock block = SampleBlock(c.RecordSize, c.Generation);
  tBlockReading reading;
  // The readable length is the whole struct, so only RecordSize and Generation decide acceptance
  // here.
  ASSERT_EQ(ReadHardwareBlock(&block, sizeof block, reading), c.Accepted);
  if (!c.Accepted) return;
  EXPECT_EQ(reading.RecordSize, c.RecordSize);
  EXPECT_EQ(reading.Signature, 0x000306C3u);
  EXPECT_EQ(reading.TjMax, 100);
  EXPECT_EQ(reading.CpuClock, 3600.0);
  EXPECT_EQ(reading.Temperatures[0], 41.0);
  EXPECT_EQ(reading.Temperatures[15], 47.0);
  EXPECT_EQ(reading.HasBusClock, c.MultiplierValid);
  // On fallback the reader reports the TSC clock 3400.0 as the multiplier clock and 0.0 as the bus
  // clock.
  EXPECT_EQ(reading.MultiplierClock, c.MultiplierValid ? 3601.5 : 3400.0);
  EXPECT_EQ(reading.BusClock, c.MultiplierValid ? 100.04 : 0.0);
  // The older form carries no generation, whatever follows it in memory.
  if (c.RecordSize == kOldHardwareBlockSize) {
    EXPECT_EQ(reading.Generation, 0u);
  }
}

// The lambda turns each case's Name into the test name, so names must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, ReaderRules,
    ::testing::Values(tReaderCase{"Fresh", 0, 0, false, false},
                      tReaderCase{"WrongSize", 300, 5, false, false},
                      tReaderCase{"Old296", 296, 5, true, false},
                      tReaderCase{"Gen0", 316, 0, true, false},
                      tReaderCase{"Gen1", 316, 1, true, true},
                      tReaderCase{"Gen11", 316, 11, true, true},
                      tReaderCase{"Amd12", 316, 12, true, false},
                      tReaderCase{"IntelByModel13", 316, 13, true, true},
                      tReaderCase{"Zen14", 316, 14, true, false},
                      tReaderCase{"Unknown15", 316, 15, true, false},
                      tReaderCase{"Old296Intel13", 296, 13, true, false},
                      tReaderCase{"HighBytesIgnored", 316, 0x1205, true, true},
                      tReaderCase{"LowByteAmd", 316, 0x010C, true, false}),
    [](const ::testing::TestParamInfo<tReaderCase>& info) { return info.param.Name; });

// A zeroed section of full size is rejected, and TjMax keeps the caller's 77, so rejection writes
// nothing into the reading.
TEST(ReaderRules, FreshSectionIsNoService) {
  unsigned char zeros[kHardwareBlockSize] = {};
  tBlockReading reading;
  reading.TjMax = 77;
  EXPECT_FALSE(ReadHardwareBlock(zeros, sizeof zeros, reading));
  EXPECT_EQ(reading.TjMax, 77);  // untouched on rejection
}

TEST(ReaderRules, NeverReadsPastTheReadableBytes) {
  // A 296-byte record in a 296-byte buffer: accepted without touching byte 296.
  const tHardwareBlock block = SampleBlock(296, 5);
  // The heap buffer ends exactly at byte 296, so any read past the record would leave the
  // allocation.
  auto* bytes = new unsigned char[296];
  std::memcpy(bytes, &block, 296);
  tBlockReading reading;
  EXPECT_TRUE(ReadHardwareBlock(bytes, 296, reading));
  delete[] bytes;
  // A record claiming 316 bytes in a shorter view is rejected.
  const tHardwareBlock full = SampleBlock(316, 5);
  // A declared size of 316 with only 300 or 2 readable bytes is rejected, and so is a null
  // pointer.
  EXPECT_FALSE(ReadHardwareBlock(&full, 300, reading));
  EXPECT_FALSE(ReadHardwareBlock(&full, 2, reading));
  EXPECT_FALSE(ReadHardwareBlock(nullptr, 316, reading));
}

TEST(ReaderRules, VersionText) {
  // The text starts out longer than any result, which shows that the function replaces the string
  // instead of appending to it.
  std::string text = "a longer text than any version";
  // Each word splits into high and low 16-bit halves: 0x00010002 gives 1.2 and 0x00030004 gives
  // 3.4.
  FormatServiceVersion(0x00010002, 0x00030004, text);
  EXPECT_EQ(text, "Service 1.2.3.4");
  FormatServiceVersion(0xFFFF0000, 0x0000FFFF, text);
  EXPECT_EQ(text, "Service 65535.0.0.65535");
  const tHardwareBlock block = SampleBlock(316, 0);
  tBlockReading reading;
  ASSERT_TRUE(ReadHardwareBlock(&block, sizeof block, reading));
  FormatServiceVersion(reading.VersionMS, reading.VersionLS, text);
  EXPECT_EQ(text, "Service 1.2.3.4");
}

TEST(WriterRules, PrepareZeroesAndSetsSizeAndVersion) {
  tHardwareBlock block;
  // Filling every byte with 0xAB first means that zeros found afterwards were written by
  // PrepareHardwareBlock.
  std::memset(&block, 0xAB, sizeof block);
  PrepareHardwareBlock(block, 0x00010002, 0x00030004);
  // The unary plus passes a copy of each field to EXPECT_EQ instead of a reference to the field
  // itself.
  EXPECT_EQ(+block.RecordSize, 316u);
  EXPECT_EQ(+block.VersionMS, 0x00010002u);
  EXPECT_EQ(+block.VersionLS, 0x00030004u);
  EXPECT_EQ(+block.Loads[15], 0.0);
  EXPECT_EQ(+block.BusClock, 0.0);
}

TEST(WriterRules, IntelGenerationUsesMultiplierTimesBus) {
  tHardwareBlock block;
  PrepareHardwareBlock(block, 0, 0);
  const double temps[4] = {40, 41, 42, 43};
  tBlockReadings r;
  r.TjMax = 98.5;  // halves to even: 98
  r.TscClock = 3400.0;
  r.CpuClock = 3600.0;
  r.Multiplier = 36;
  r.BusClock = 100.0059;
  r.Generation = 5;
  // Only four temperatures are passed, so slots 4..15 must keep the zeros written by Prepare.
  r.ProcessorCount = 4;
  r.Temperatures = temps;
  UpdateHardwareBlock(block, r);
  EXPECT_EQ(+block.TjMax, 98);
  EXPECT_EQ(+block.Generation, 5u);
  // For generation 5 the multiplier clock is derived as 36 * 100.0059 = 3600.2124, and the bus
  // clock is stored as given.
  EXPECT_DOUBLE_EQ(+block.MultiplierClock, 36 * 100.0059);
  EXPECT_EQ(+block.BusClock, 100.0059);
  EXPECT_EQ(+block.Temperatures[3], 43.0);
  for (int i = 4; i < kHardwareBlockSlots; ++i) EXPECT_EQ(+block.Temperatures[i], 0.0) << i;
}

// Intel processors named by model (13) carry the multiplier clock as 1..11 do.
TEST(WriterRules, IntelByModelUsesMultiplierTimesBus) {
  tHardwareBlock block;
  PrepareHardwareBlock(block, 0, 0);
  tBlockReadings r;
  r.TscClock = 3200.0;
  r.Multiplier = 49;
  r.BusClock = 100.01;
  r.Generation = kGenIntel;
  UpdateHardwareBlock(block, r);
  EXPECT_DOUBLE_EQ(+block.MultiplierClock, 49 * 100.01);
  EXPECT_EQ(+block.BusClock, 100.01);
}

TEST(WriterRules, OtherGenerationsCopyTscAndLeaveBusClock) {
  for (uint32_t generation : {0u, 12u, 14u}) {
    tHardwareBlock block;
    PrepareHardwareBlock(block, 0, 0);
    tBlockReadings r;
    // Generations 0, 12 and 14 ignore the multiplier: the TSC clock 2800.25 is copied and the bus
    // clock stays 0.
    r.TjMax = 99.5;  // halves to even: 100
    r.TscClock = 2800.25;
    r.CpuClock = 2800.25;
    r.Multiplier = 14;
    r.BusClock = 200.0;
    r.Generation = generation;
    UpdateHardwareBlock(block, r);
    EXPECT_EQ(+block.TjMax, 100);
    EXPECT_EQ(+block.MultiplierClock, 2800.25);
    EXPECT_EQ(+block.BusClock, 0.0) << generation;
  }
}

TEST(WriterRules, NeverWritesPastSlot15) {
  // Guard bytes after the block catch a write past the last slot.
  struct {
    tHardwareBlock Block;
    double Guard[8];
  } frame;
  std::memset(&frame, 0, sizeof frame);
  PrepareHardwareBlock(frame.Block, 0, 0);
  double many[24];
  for (int i = 0; i < 24; ++i) many[i] = 10.0 + i;
  tBlockReadings r;
  r.ProcessorCount = 24;
  r.Temperatures = many;
  r.Generation = 12;
  UpdateHardwareBlock(frame.Block, r);
  StoreBlockLoads(frame.Block, many, 24);
  // With 24 readings and 16 slots, slot 15 gets many[15] = 10 + 15 = 25 and readings 16..23 are
  // dropped.
  EXPECT_EQ(+frame.Block.Temperatures[15], 25.0);
  EXPECT_EQ(+frame.Block.Loads[15], 25.0);
  EXPECT_EQ(+frame.Block.Generation, 12u);
  for (double g : frame.Guard) EXPECT_EQ(g, 0.0);
}

TEST(WriterRules, RoundingIsHalfToEven) {
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(3399.6), 3400);
  // Values beyond the int range clamp to 2147483647.
  EXPECT_EQ(RoundHalfEven(1e300), 2147483647);
}

}  // namespace
