// Decoding STEP strings into UTF-8: every escape, the code pages, raw bytes
// of sloppy writers, and malformed escapes.
#include <gtest/gtest.h>

#include "Host/Step/StepStringDecoder.h"

namespace {

struct Decoding {
  char const* raw;
  char const* utf8;
};

TEST(StepStringDecoderTest, DecodesEveryEscape) {
  Decoding const cases[] = {
      {"plain text", "plain text"},
      {"back\\\\slash", "back\\slash"},
      {"\\X\\E4pfel", "\xC3\xA4pfel"},                                     // ISO 8859-1 byte
      {"\\X2\\00C400D6\\X0\\rger", "\xC3\x84\xC3\x96rger"},                // UTF-16 units
      {"\\X2\\20AC\\X0\\", "\xE2\x82\xAC"},                                // three UTF-8 bytes
      {"\\X2\\D83DDE00\\X0\\!", "\xF0\x9F\x98\x80!"},                      // a surrogate pair
      {"\\X4\\0001F600\\X0\\", "\xF0\x9F\x98\x80"},                        // a code point
      {"\\X2\\\\X0\\empty", "empty"},                                     // an empty group
      {"Gr\\S\\|\\S\\_e", "Gr\xC3\xBC\xC3\x9F" "e"},                       // \S\ on page A: 0x7C+0x80 = ü
      {"\\PB\\\\S\\1", "\xC4\x85"},                                        // page B is ISO 8859-2: 0xB1 = ą
      {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e"},                // raw UTF-8 stays
      {"Gr\xF6\xDF" "e", "Gr\xC3\xB6\xC3\x9F" "e"},                        // raw Latin-1 becomes UTF-8
      {"C:\\Temp\\a.ifc", "C:\\Temp\\a.ifc"},                              // no directive: kept as written
      {"trailing \\", "trailing \\"},
  };
  for (Decoding const& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out, error;
    EXPECT_TRUE(StepStringDecoder::Decode(c.raw, out, &error)) << error;
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(StepStringDecoderTest, RefusesMalformedEscapes) {
  Decoding const cases[] = {
      {"\\X2\\00E\\X0\\", "malformed \\X2\\ escape"},
      {"\\X2\\00E4", "malformed \\X2\\ escape"},   // no \X0\ before the end
      {"\\X2\\D83D\\X0\\", "unpaired surrogate in \\X2\\ escape"},
      {"\\X2\\DE00\\X0\\", "unpaired surrogate in \\X2\\ escape"},
      {"\\X4\\00110000\\X0\\", "code point outside Unicode in \\X4\\ escape"},
      {"\\X4\\1F600\\X0\\", "malformed \\X4\\ escape"},
      {"\\X\\G1", "malformed \\X\\ escape"},
  };
  for (Decoding const& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out, error;
    EXPECT_FALSE(StepStringDecoder::Decode(c.raw, out, &error));
    EXPECT_EQ(error, c.utf8);
  }
}

}  // namespace
