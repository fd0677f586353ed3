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
    std::string out;
    HostStatus const decoded = StepStringDecoder::Decode(c.raw, out);
    EXPECT_TRUE(decoded.IsOk()) << decoded.Message();
    EXPECT_EQ(out, c.utf8);
  }
}

// What is no Unicode text, or a NUL that would cut the text where it is stored,
// becomes U+FFFD; the text around it stays.
TEST(StepStringDecoderTest, ReplacesNulAndWhatIsNoUnicodeText) {
  using namespace std::string_literals;
  struct Replacement {
    std::string raw;
    std::string utf8;
  } const cases[] = {
      {"a\\X2\\D83D\\X0\\b", "a\uFFFDb"},                     // high surrogate alone
      {"a\\X2\\DE00\\X0\\b", "a\uFFFDb"},                     // low surrogate alone
      {"\\X2\\D83D0041\\X0\\", "\uFFFDA"},                    // high surrogate, then no low one
      {"\\X2\\D83DD83DDE00\\X0\\", "\uFFFD\U0001F600"},      // a lone one before a pair
      {"\\X2\\DE00D83D\\X0\\", "\uFFFD\uFFFD"},              // the pair the wrong way round
      {"a\\X4\\00110000\\X0\\b", "a\uFFFDb"},                 // beyond U+10FFFF
      {"\\X4\\FFFFFFFF0001F600\\X0\\", "\uFFFD\U0001F600"},
      {"\\X4\\0000DFFF\\X0\\", "\uFFFD"},                     // a surrogate as a code point
      {"a\\X\\00b", "a\uFFFDb"},                                // NUL, every way of writing it
      {"a\\X2\\0000\\X0\\b", "a\uFFFDb"},
      {"a\\X4\\00000000\\X0\\b", "a\uFFFDb"},
      {"a\0b"s, "a\uFFFDb"},
      {"\0"s, "\uFFFD"},
      {"a\xED\xA0\x80" "b", "a\u00ED\u00A0\u0080" "b"},        // an encoded surrogate is no UTF-8: Latin-1
      {"a\xC0\xAF" "b", "a\u00C0\u00AF" "b"},                    // nor is an overlong form
      {"a\xF4\x90\x80\x80" "b", "a\u00F4\u0090\u0080\u0080" "b"},   // nor a sequence beyond U+10FFFF
  };
  for (Replacement const& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.raw));
    std::string out;
    HostStatus const decoded = StepStringDecoder::Decode(c.raw, out);
    EXPECT_TRUE(decoded.IsOk()) << decoded.Message();
    EXPECT_EQ(out, c.utf8);
  }
}

TEST(StepStringDecoderTest, RefusesMalformedEscapes) {
  Decoding const cases[] = {
      {"\\X2\\00E\\X0\\", "malformed \\X2\\ escape"},
      {"\\X2\\00E4", "malformed \\X2\\ escape"},   // no \X0\ before the end
      {"\\X4\\1F600\\X0\\", "malformed \\X4\\ escape"},
      {"\\X\\G1", "malformed \\X\\ escape"},
  };
  for (Decoding const& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out;
    HostStatus const decoded = StepStringDecoder::Decode(c.raw, out);
    EXPECT_FALSE(decoded.IsOk());
    EXPECT_EQ(decoded.Message(), c.utf8);
  }
}

}  // namespace
