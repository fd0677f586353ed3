// The STEP writer: reals always carry a point and read back as written,
// strings with quotes and backslashes survive our reader, nested lists and
// typed values get their commas, and a failing write is reported.
#include <gtest/gtest.h>

#include <cstdio>

#include "Host/Ifc/IfcAttributes.h"
#include "Host/SampleIfc/StepWriter.h"
#include "Host/Step/StepReader.h"

namespace {

// The name holds a quote, so the header's strings are tested for escaping as well as those in the
// data.
StepHeader Header() {
  StepHeader header;
  header.description = "test";
  header.name = "it's.ifc";
  header.timeStamp = "2026-01-01T00:00:00";
  header.schema = "IFC4";
  return header;
}

// Writes what fill writes into a temporary file and gives back the text.
template <typename Fill>
std::string Written(Fill fill) {
  // tmpfile opens for both writing and reading, so the text can be read back through the same
  // stream.
  std::FILE* out = std::tmpfile();
  StepWriter writer(out);
  writer.Open(Header());
  fill(writer);
  // Finish has to come before ftell, since the length is taken from the stream's position once
  // everything has been written.
  HostStatus const finished = writer.Finish();
  EXPECT_TRUE(finished.IsOk()) << finished.Message();
  std::string text(size_t(std::ftell(out)), '\0');
  // C requires a repositioning between writing and reading on one stream, and this one also goes
  // back to the start.
  std::rewind(out);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), out), text.size());
  std::fclose(out);
  return text;
}

std::string DataLines(std::string const& text) {
  // The 6 skips "DATA;" and its line break. The search for ENDSEC starts from there because the
  // header section ends with the same word.
  size_t const begin = text.find("DATA;\n") + 6, end = text.find("ENDSEC;", begin);
  return text.substr(begin, end - begin);
}

TEST(StepWriterTest, RealsCarryAPointAndReadBackAsWritten) {
  struct Case {
    double value;
    char const* text;
    double readBack;
  };
  // The texts show six decimals with trailing zeros dropped: 1e-7 falls to "0.", while 1e-5 stays.
  // Large numbers get no exponent, and negative zero loses its sign.
  Case const cases[] = {
      {2.0, "2.", 2.0},           {0.25, "0.25", 0.25},      {-1.5, "-1.5", -1.5},
      {0.0, "0.", 0.0},           {-0.0, "0.", 0.0},         {1e-7, "0.", 0.0},
      {1e-5, "0.00001", 1e-5},    {3.5e6, "3500000.", 3.5e6}, {1234.5678901, "1234.56789", 1234.56789},
      {-2.0000004, "-2.", -2.0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    std::string const text = Written([&](StepWriter& w) {
      w.Begin("IFCTHING");
      w.Real(c.value);
      w.End();
    });
    EXPECT_EQ(DataLines(text), "#1=IFCTHING(" + std::string(c.text) + ");\n");
    StepFile file;
    ASSERT_TRUE(StepReader::ReadText(text, nullptr, file).IsOk());
    StepValue const& value = file.Params(file.Instances().at(0))[0];
    // The point is what makes the reader take a number as a Real; a plain 2 would be an integer in
    // STEP.
    ASSERT_EQ(value.kind, StepKind::Real);
    EXPECT_DOUBLE_EQ(value.real, c.readBack);
  }
}

TEST(StepWriterTest, ValuesOfEveryKindReadBackThroughOurReader) {
  std::string const text = Written([](StepWriter& w) {
    // Begin returns the number of the instance it starts, counting from 1, so later instances can
    // refer to it.
    uint64_t const first = w.Begin("IFCA");
    w.Text("it's a \\ path").Unset().Derived().Integer(-42).Enum("ELEMENT").Bool(true);
    w.End();
    EXPECT_EQ(first, 1u);
    uint64_t const points[] = {1, 1};
    w.Begin("IFCB");
    // Close ends a list and a typed value alike, so the calls must nest. Here the inner list
    // closes at once, then IFCLABEL, then the outer list, and Ref(1) follows as a new attribute.
    w.Refs(points).OpenList().OpenList().Close().OpenTyped("IFCLABEL").Text("x").Close().Close().Ref(1);
    w.End();
  });
  EXPECT_EQ(DataLines(text),
            "#1=IFCA('it''s a \\\\ path',$,*,-42,.ELEMENT.,.T.);\n"
            "#2=IFCB((#1,#1),((),IFCLABEL('x')),#1);\n");
  StepFile file;
  HostStatus const read = StepReader::ReadText(text, nullptr, file);
  ASSERT_TRUE(read.IsOk()) << read.Message();
  ASSERT_EQ(file.Instances().size(), 2u);
  IfcAttributes const a(file, file.Instances()[0]);
  EXPECT_EQ(a.Text(0), "it's a \\ path");
  // The text, $ and * take up places 0 to 2, so unset and derived values keep their position and
  // -42 is found at 3.
  EXPECT_EQ(a.At(3)->integer, -42);
  EXPECT_EQ(IfcAttributes(file, file.Instances()[1]).References(0), (std::vector<uint64_t>{1, 1}));
  EXPECT_EQ(file.SchemaNames(), std::vector<std::string>{"IFC4"});
  EXPECT_NE(text.find("FILE_NAME('it''s.ifc','2026-01-01T00:00:00',"), std::string::npos);
}

TEST(StepWriterTest, AFailedWriteIsReported) {
  // On Linux this device can be opened like a file, but every write to it fails as if the disk
  // were full.
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  StepWriter writer(full);
  writer.Open(Header());
  // More than one buffer's worth, so the writer meets the full disk before Finish too.
  for (int i = 0; i < 100000; ++i) {
    writer.Begin("IFCCARTESIANPOINT");
    writer.Real(i).Real(i).Real(i);
    writer.End();
  }
  HostStatus const finished = writer.Finish();
  std::fclose(full);
  EXPECT_FALSE(finished.IsOk());
  // An error met while the loop was writing must still be known when Finish is called, as it is
  // the only call here that reports one.
  EXPECT_EQ(finished.Kind(), HostError::Io);
}

}  // namespace
