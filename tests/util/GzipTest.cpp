// Packing with gzip and hashing with SHA-256, as a project keeps its model file:
// what is packed in pieces unpacks to the same bytes, a file the gzip program
// wrote unpacks, and damaged input is refused rather than answered in part.
#include <gtest/gtest.h>

#include <random>

#include "Host/Util/Gzip.h"
#include "Host/Util/Sha256.h"

namespace {

// "hello, model\n" as `gzip -n -9` writes it.
std::string const FromGzipProgram = {
    '\x1f', '\x8b', '\x08', '\x00', '\x00', '\x00', '\x00', '\x00', '\x02', '\x03', '\xcb', '\x48',
    '\xcd', '\xc9', '\xc9', '\xd7', '\x51', '\xc8', '\xcd', '\x4f', '\x49', '\xcd', '\xe1', '\x02',
    '\x00', '\x6a', '\xec', '\x13', '\xe4', '\x0d', '\x00', '\x00', '\x00'};

// Random bytes do not pack, so they cross zlib's output chunks many times.
std::string RandomBytes(size_t size) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Feeds the writer pieceSize bytes at a time; substr cuts the last piece short, so "second\n" by 3
// goes in as "sec", "ond" and "\n". pieceSize must be above 0, or the loop would not move on.
// Empty bytes go straight to Finish.
std::string Pack(std::string const& bytes, size_t pieceSize) {
  Gzip::Writer writer;
  for (size_t at = 0; at < bytes.size(); at += pieceSize) EXPECT_TRUE(writer.Add(std::string_view(bytes).substr(at, pieceSize)));
  EXPECT_TRUE(writer.Finish());
  return writer.Packed();
}

TEST(Gzip, WhatIsPackedInPiecesUnpacksToTheSameBytes) {
  struct Case {
    char const* what;
    std::string bytes;
    size_t pieceSize;
  };
  std::string const text = std::string(300000, 'a') + "IFCWALL('x');\n";
  Case const cases[] = {
      {"nothing", "", 1},
      {"one byte", "x", 1},
      {"text in one piece", text, text.size()},
      {"text byte by byte", text.substr(0, 5000), 1},
      {"random bytes over many output chunks", RandomBytes(1 << 20), 4096},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const packed = Pack(c.bytes, c.pieceSize);
    EXPECT_TRUE(Gzip::IsGzip(packed));
    // Starts non-empty so that an Unpack that appended, or left its output alone in the empty
    // case, would fail the comparison.
    std::string unpacked = "left over";
    ASSERT_TRUE(Gzip::Unpack(packed, unpacked));
    EXPECT_EQ(unpacked, c.bytes);
  }
  // 300014 bytes divide to 3000, so the packed form must stay under that.
  EXPECT_LT(Pack(text, text.size()).size(), text.size() / 100) << "repetitive text packs small";
}

TEST(Gzip, UnpacksWhatTheGzipProgramWritesAndMembersOneAfterAnother) {
  std::string unpacked;
  ASSERT_TRUE(Gzip::Unpack(FromGzipProgram, unpacked));
  EXPECT_EQ(unpacked, "hello, model\n");
  // The gzip format lets members follow one another. unpacked still holds the first answer here,
  // which has to be replaced.
  ASSERT_TRUE(Gzip::Unpack(FromGzipProgram + Pack("second\n", 3), unpacked));
  EXPECT_EQ(unpacked, "hello, model\nsecond\n");
}

TEST(Gzip, DamagedInputIsRefused) {
  std::string badCheck = FromGzipProgram;
  // 33 - 6 is index 27, the third of the four CRC bytes; the length field takes the last four.
  badCheck[badCheck.size() - 6] ^= 0x01;   // the CRC-32 of the trailer
  std::string badData = FromGzipProgram;
  // The gzip header takes ten bytes here, so index 12 lies in the compressed data.
  badData[12] ^= 0x40;
  struct Case {
    char const* what;
    std::string bytes;
  };
  // Dropping 4 bytes loses just the length field; 20 of 33 bytes end inside the data. The last
  // case has a whole first member, then one without its trailer, so an Unpack that stopped after
  // the first good member would be caught.
  Case const cases[] = {
      {"empty", ""},
      {"plain text", "ISO-10303-21;\nHEADER;\nENDSEC;\n"},
      {"cut short", FromGzipProgram.substr(0, FromGzipProgram.size() - 4)},
      {"cut inside the data", FromGzipProgram.substr(0, 20)},
      {"trailer does not match", badCheck},
      {"data damaged", badData},
      {"a second member cut short", FromGzipProgram + FromGzipProgram.substr(0, 25)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string unpacked;
    EXPECT_FALSE(Gzip::Unpack(c.bytes, unpacked));
  }
}

TEST(Sha256, AnswersTheStandardDigestsWholeOrInPieces) {
  EXPECT_EQ(Sha256::Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  for (char const* piece : {"a", "", "bc"}) pieces.Add(piece);
  EXPECT_EQ(pieces.HexDigest(), Sha256::Of("abc"));
  std::string const large = RandomBytes(100000);
  Sha256 halves;
  // 33333 is 520 blocks of 64 bytes and 53 more, so the second Add has to continue a part-filled
  // block.
  halves.Add(std::string_view(large).substr(0, 33333));
  halves.Add(std::string_view(large).substr(33333));
  EXPECT_EQ(halves.HexDigest(), Sha256::Of(large));
  EXPECT_NE(Sha256::Of(large), Sha256::Of(large.substr(1)));
}

}  // namespace
