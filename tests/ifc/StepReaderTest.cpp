// The STEP reader: values of every kind, the header, instances kept or dropped
// by type, chunked reading, the memory kept for a geometry-heavy file, and the
// errors that bad input must give.
#include <gtest/gtest.h>

#include "Host/Step/StepInput.h"
#include "Host/Step/StepReader.h"
#include "StepTexts.h"

namespace {

using StepTexts::File;

StepFile ReadOk(std::string const& text, StepReader::KeepType const& keep = nullptr) {
  StepFile file;
  HostStatus const read = StepReader::ReadText(text, keep, file);
  EXPECT_TRUE(read.IsOk()) << read.Message();
  return file;
}

// Accepted text fails the test here and is printed, but EXPECT does not stop, so the caller still
// gets a message and can go on to its next case.
std::string ReadError(std::string const& text) {
  StepFile file;
  HostStatus const read = StepReader::ReadText(text, nullptr, file);
  EXPECT_FALSE(read.IsOk()) << "accepted:\n" << text;
  return read.Message();
}

// Every kind of value, an instance over several lines, comments between tokens.
constexpr char const* AllValues =
    "#1=IFCTHING('it''s',$,*,.ELEMENT.,.T.,42,-7,0.,1.E-009,-2.5E+3,\"3FA\",#2,\n"
    "  ((1,2),(),(#3,'x')), /* a comment */ IFCLABEL('label'), IFCBOOLEAN(.F.));\n"
    "#2=IFCOTHER(\n  'two'\n);\n"
    "#3 = ( IFCPARTA(1) IFCPARTB('b') );\n";

TEST(StepReaderTest, ReadsEveryKindOfValue) {
  StepFile const file = ReadOk(File(AllValues));
  ASSERT_EQ(file.Instances().size(), 3u);
  StepInstance const* thing = file.Find(1);
  ASSERT_NE(thing, nullptr);
  EXPECT_EQ(file.TypeName(*thing), "IFCTHING");
  auto const p = file.Params(*thing);
  // Indexes 0 to 11 are the values of the first line, 12 is the nested list, and 13 and 14 are the
  // typed values. Values inside a list or a typed value are not counted here.
  ASSERT_EQ(p.size(), 15u);
  EXPECT_EQ(p[0].kind, StepKind::String);
  // A doubled quote inside a STEP string stands for one quote.
  EXPECT_EQ(file.Text(p[0]), "it's");
  EXPECT_EQ(p[1].kind, StepKind::Unset);
  EXPECT_EQ(p[2].kind, StepKind::Derived);
  EXPECT_EQ(p[3].kind, StepKind::Enum);
  // The dots delimit the value and are not part of its text, so .ELEMENT. gives "ELEMENT" and .T.
  // gives "T".
  EXPECT_EQ(file.Text(p[3]), "ELEMENT");
  EXPECT_EQ(file.Text(p[4]), "T");
  EXPECT_EQ(p[5].kind, StepKind::Integer);
  EXPECT_EQ(p[5].integer, 42);
  EXPECT_EQ(p[6].integer, -7);
  // The point alone makes a number real: "0." has no digits after it, yet it must not be read as
  // an integer like 42.
  EXPECT_EQ(p[7].kind, StepKind::Real);
  EXPECT_DOUBLE_EQ(p[7].real, 0.0);
  EXPECT_DOUBLE_EQ(p[8].real, 1e-9);
  EXPECT_DOUBLE_EQ(p[9].real, -2500.0);
  EXPECT_EQ(p[10].kind, StepKind::Binary);
  EXPECT_EQ(file.Text(p[10]), "3FA");
  EXPECT_EQ(p[11].kind, StepKind::Reference);
  EXPECT_EQ(p[11].reference, 2u);

  ASSERT_EQ(p[12].kind, StepKind::List);
  auto const outer = file.Children(p[12]);
  ASSERT_EQ(outer.size(), 3u);
  ASSERT_EQ(file.Children(outer[0]).size(), 2u);
  EXPECT_EQ(file.Children(outer[0])[1].integer, 2);
  // The empty list keeps its place as a value without children, so the list after it stays at
  // index 2.
  EXPECT_TRUE(file.Children(outer[1]).empty());
  EXPECT_EQ(file.Children(outer[2])[0].reference, 3u);
  EXPECT_EQ(file.Text(file.Children(outer[2])[1]), "x");

  ASSERT_EQ(p[13].kind, StepKind::Typed);
  EXPECT_EQ(file.TypeName(p[13]), "IFCLABEL");
  ASSERT_EQ(file.Children(p[13]).size(), 1u);
  EXPECT_EQ(file.Text(file.Children(p[13])[0]), "label");
  EXPECT_EQ(file.Text(file.Children(p[14])[0]), "F");

  StepInstance const* other = file.Find(2);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->line, 10u);   // where "#2=" stands in the whole file

  StepInstance const* complex = file.Find(3);
  ASSERT_NE(complex, nullptr);
  // A complex instance has no single type, so it gets a fixed name, and its parts appear as
  // parameters, each with its own type name and children.
  EXPECT_EQ(file.TypeName(*complex), StepFile::ComplexTypeName);
  auto const parts = file.Params(*complex);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(file.TypeName(parts[1]), "IFCPARTB");
  EXPECT_EQ(file.Text(file.Children(parts[1])[0]), "b");
}

TEST(StepReaderTest, ReadsHeaderOverSeveralLinesWithComments) {
  std::string const text =
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION(\n/* description */ ('ViewDefinition [PresentationView]'),\n"
      "/* implementation_level */ '2;1');\n\nFILE_NAME(\n/* name */ 'a.ifc',\n/* time_stamp */ '2010-01-22',\n"
      "/* author */ ('Joe'),\n/* organization */ ('Unknown'),\n/* preprocessor_version */ 'p',\n"
      "/* originating_system */ 's',\n/* authorization */ 'None');\n\nFILE_SCHEMA (('ifc4'));\nENDSEC;\n"
      "DATA;\n#1=IFCWALL('g');\nENDSEC;\nEND-ISO-10303-21;\n";
  StepFile const file = ReadOk(text);
  ASSERT_EQ(file.HeaderEntities().size(), 3u);
  StepInstance const& name = file.HeaderEntities()[1];
  EXPECT_EQ(file.TypeName(name), "FILE_NAME");
  ASSERT_EQ(file.Params(name).size(), 7u);
  EXPECT_EQ(file.Text(file.Params(name)[6]), "None");
  // The header says 'ifc4' in small letters; schema names are given in capitals, so callers can
  // compare them directly.
  EXPECT_EQ(file.SchemaNames(), std::vector<std::string>{"IFC4"});
}

TEST(StepReaderTest, KeepsOnlyTheTypesAskedForAndStillKnowsTheOthers) {
  std::string const data =
      "#1=IFCCARTESIANPOINT((0.,0.,0.));\n#2=IFCWALL('a',#1,#99);\n#3=IFCCARTESIANPOINT((1.,0.,0.));\n"
      "#5=IFCWALL('b',#3);\n";
  std::map<std::string, int> asked;
  StepFile const file = ReadOk(File(data), [&](std::string_view type) {
    ++asked[std::string(type)];
    return type == "IFCWALL";
  });
  // Instances() holds only the two walls that were kept, while InstanceCount() below still counts
  // all four.
  ASSERT_EQ(file.Instances().size(), 2u);
  EXPECT_EQ(file.Find(1), nullptr);
  EXPECT_NE(file.Find(5), nullptr);
  EXPECT_TRUE(file.IsDefined(1));
  // No instance has the number 4, so it is undefined and its type name is empty; #1 was dropped
  // but still has a type.
  EXPECT_FALSE(file.IsDefined(4));
  EXPECT_EQ(file.TypeNameOf(3), "IFCCARTESIANPOINT");
  EXPECT_EQ(file.TypeNameOf(4), "");
  EXPECT_EQ(file.InstanceCount(), 4u);
  EXPECT_EQ(file.CountOfType("IFCCARTESIANPOINT"), 2u);
  EXPECT_EQ((std::map<std::string, int>{{"IFCCARTESIANPOINT", 1}, {"IFCWALL", 1}}), asked);   // once per type

  uint64_t from = 0, to = 0;
  EXPECT_EQ(file.CountDanglingReferences(&from, &to), 1u);   // #99; #1 and #3 exist though not kept
  EXPECT_EQ(from, 2u);
  EXPECT_EQ(to, 99u);
}

TEST(StepReaderTest, ChunkBoundariesAnywhereGiveTheSameValues) {
  std::string const text = File(AllValues + std::string("#4=IFCNOTE('\\X2\\00E4\\X0\\ and \\X\\E4');\n"));
  StepTexts::TempFile const path("step-chunks.ifc");
  path.Write(text);
  StepFile const whole = ReadOk(text);
  // A chunk of one byte puts a boundary between all neighbouring characters; the other sizes move
  // the boundaries to different places within the tokens.
  for (size_t chunk : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(chunk);
    StepInput input(path.c_str(), chunk);
    StepFile file;
    HostStatus const read = StepReader::Read(input, nullptr, file);
    ASSERT_TRUE(read.IsOk()) << read.Message();
    ASSERT_EQ(file.Instances().size(), whole.Instances().size());
    for (size_t i = 0; i < whole.Instances().size(); ++i) {
      StepInstance const& a = whole.Instances()[i];
      StepInstance const& b = file.Instances()[i];
      EXPECT_EQ(a.id, b.id);
      EXPECT_EQ(a.line, b.line);
      EXPECT_EQ(whole.TypeName(a), file.TypeName(b));
      ASSERT_EQ(whole.Params(a).size(), file.Params(b).size());
    }
    // The loop above compares ids, lines, types and parameter counts; these two strings check
    // decoded text, one with escapes and one with a doubled quote.
    EXPECT_EQ(file.Text(file.Params(*file.Find(4))[0]), "\xC3\xA4 and \xC3\xA4");
    EXPECT_EQ(file.Text(file.Params(*file.Find(1))[0]), "it's");
  }
}

// A model that is almost all geometry keeps a small fraction of its size when
// only the products are kept: this is what lets a 100 MB model load in little memory.
TEST(StepReaderTest, DroppedInstancesCostAlmostNothing) {
  std::string data;
  for (int i = 1; i <= 200000; ++i)
    data += "#" + std::to_string(i) + "=IFCCARTESIANPOINT((" + std::to_string(i) + ".5,2.25,-3.125E-2));\n";
  data += "#300000=IFCWALL('wall',$,'Wall 1');\n";
  std::string const text = File(data);
  StepFile const file = ReadOk(text, [](std::string_view type) { return type == "IFCWALL"; });
  EXPECT_EQ(file.InstanceCount(), 200001u);
  ASSERT_EQ(file.Instances().size(), 1u);
  // The text is about 10.6 million bytes, so a quarter of it leaves roughly 13 bytes for each
  // dropped point. That can record that an id exists and its type, but not three coordinates.
  EXPECT_LT(file.MemoryUsed(), text.size() / 4) << "file " << text.size() << " bytes";
  StepFile const all = ReadOk(text);
  // This also shows that MemoryUsed follows what is kept; a figure that was always small would
  // pass the check above without proving anything.
  EXPECT_GT(all.MemoryUsed(), text.size()) << "keeping everything should cost more than the text";
}

struct BadInput {
  char const* what;
  std::string text;
  char const* message;   // a part of the error, with its line
};

TEST(StepReaderTest, BadInputGivesAClearErrorWithItsLine) {
  std::string const whole = File("#1=IFCWALL('a',(1,2));\n#2=IFCWALL('b',(1,2));\n");
  std::string const cutInside = whole.substr(0, whole.rfind("(1,2)") + 3);
  std::string const cutAfter = whole.substr(0, whole.find("ENDSEC;\nEND"));
  // Here the data section is closed properly and only the final END-ISO-10303-21; is gone.
  std::string const cutAtEnd = whole.substr(0, whole.find("END-ISO"));
  BadInput const cases[] = {
      {"no STEP at all", "hello world\n", "line 1: not an ISO 10303-21 file"},
      {"empty file", "", "not an ISO 10303-21 file"},
      {"binary bytes", std::string("\x89PNG\r\n\x1a\n\0\0", 10), "line 1: not an ISO 10303-21 file"},
      {"cut inside an instance", cutInside, "line 9: the file ends where a value should follow"},
      {"cut after an instance", cutAfter, "line 10: the file ends where an instance (#n=...) or ENDSEC; should follow"},
      {"no END-ISO-10303-21", cutAtEnd, "the file ends where DATA; or END-ISO-10303-21; should follow"},
      {"string not closed", File("#1=IFCWALL('a);\n"), "line 8: string not closed"},
      {"comment not closed", File("#1=IFCWALL('a'); /* forever\n"), "line 8: comment not closed"},
      {"instance defined twice", File("#1=IFCWALL('a');\n#2=IFCWALL('b');\n#1=IFCSLAB('c');\n"),
       "line 10: #1 is defined twice"},
      {"missing semicolon", File("#1=IFCWALL('a')\n#2=IFCWALL('b');\n"), "line 9: expected ';' after the instance"},
      {"missing comma", File("#1=IFCWALL('a' 'b');\n"), "line 8: expected ',' or ')', found a string"},
      {"exponent without digits", File("#1=IFCWALL(1.E);\n"), "line 8: number '1.E' has an exponent without digits"},
      {"integer too large", File("#1=IFCWALL(123456789012345678901234);\n"), "out of range"},
      {"reference without number", File("#1=IFCWALL(#);\n"), "'#' not followed by an instance number"},
      {"binary with a letter", File("#1=IFCWALL(\"0XYZ\");\n"), "not a hex digit"},
      {"no entity name", File("#1=('a');\n"), "expected a partial entity or ')'"},
      {"no DATA section", "ISO-10303-21;\nHEADER;\nFILE_SCHEMA(('IFC4'));\nENDSEC;\nEND-ISO-10303-21;\n",
       "line 5: the file has no DATA section"},
      {"nesting too deep", File("#1=IFCWALL(" + std::string(300, '(') + std::string(300, ')') + ");\n"),
       "lists nested too deeply"},
      {"bad \\X2\\ escape", File("#1=IFCWALL('\\X2\\00E\\X0\\');\n"), "line 8: malformed \\X2\\ escape"},
      {"stray slash", File("#1=IFCWALL('a') / 2;\n"), "a '/' that starts no comment"},
  };
  for (BadInput const& bad : cases) {
    SCOPED_TRACE(bad.what);
    EXPECT_NE(ReadError(bad.text).find(bad.message), std::string::npos) << ReadError(bad.text);
  }
}

TEST(StepReaderTest, MissingOrUnreadableFileIsAnError) {
  StepFile file;
  HostStatus const missing = StepReader::ReadFile("/nonexistent/model.ifc", nullptr, file);
  EXPECT_FALSE(missing.IsOk());
  EXPECT_EQ(missing.Message(), "cannot open /nonexistent/model.ifc");
  // On POSIX systems a directory can often be opened like a file but gives an error when read,
  // which leads to a different message from that of a missing file.
  HostStatus const unreadable = StepReader::ReadFile(std::filesystem::temp_directory_path().c_str(), nullptr, file);
  EXPECT_FALSE(unreadable.IsOk());
  EXPECT_NE(unreadable.Message().find("failed"), std::string::npos) << unreadable.Message();
}

}  // namespace
