// The XML document face: what is written reads back the same (names, nesting,
// order, attributes, 64-bit values, hostile texts), and text that is not
// well-formed XML is refused.
#include <gtest/gtest.h>

#include <climits>

#include "Clustrel/host/NvXml.h"
#include "Host/NvXml/NvXmlText.h"

namespace {

// Hands back a null pointer when parsing fails and leaves the check to the caller. Pass statusOut
// to see why a read was refused. The length goes along with the data, so the parser is told where
// the text ends.
RefCountedPtr<NvXmlDom> Read(Utf8String const& text, NvXmlStatus* statusOut = nullptr) {
  NvXmlStatus status = NvXmlStatus::Success;
  auto dom = NvXmlDom::CreateAndReadFromString(status, text.data(), text.size());
  if (statusOut) *statusOut = status;
  return dom;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. After a failed read
// the result is therefore still returned, and it is null: callers must ASSERT on IsValid() before
// they dereference it.
RefCountedPtr<NvXmlDom> RoundTrip(NvXmlDom const& dom, int options = 0) {
  auto text = dom.ToString(options);
  auto back = Read(text);
  EXPECT_TRUE(back.IsValid()) << text;
  return back;
}

// Looks at direct children only and skips text nodes, so the order of elements can be checked
// whatever text lies between them.
std::vector<Utf8String> ElementNames(NvXmlNode* parent) {
  std::vector<Utf8String> names;
  for (auto* child = parent->GetFirstChild(NvXmlNodeType::Element); child;
       child = child->GetNextSibling(NvXmlNodeType::Element))
    names.push_back(child->GetName());
  return names;
}

// The status is dropped on purpose. The preset "<absent>" is what a missing attribute shows, as
// long as the getter leaves its output alone on failure, so missing and empty stay
// distinguishable.
Utf8String Attribute(NvXmlNode* node, char const* name) {
  Utf8String value = "<absent>";
  node->GetAttributeStringValue(value, name);
  return value;
}

// A failed read is reported under the attribute's name and the value stays 0, so the calling test
// goes on to its next check.
uint64_t UInt64Attribute(NvXmlNode* node, char const* name) {
  uint64_t value = 0;
  EXPECT_EQ(NvXmlStatus::Success, node->GetAttributeUInt64Value(value, name)) << name;
  return value;
}

TEST(NvXmlRoundTrip, NestedGroupDocumentKeepsNamesOrderAndValues) {
  auto dom = NvXmlDom::CreateEmpty();
  auto* root = dom->AddNewElement("Root", nullptr, nullptr);
  ASSERT_NE(nullptr, root);
  root->AddAttributeStringValue("Name", "Walls");
  for (uint64_t id : {7ull, 9ull}) {
    auto* selection = dom->AddNewElement("Selection", nullptr, root);
    selection->AddAttributeStringValue("Name", ("part " + std::to_string(id)).c_str());
    selection->AddAttributeUInt64Value("Id", id);
    selection->AddAttributeUInt64Value("QoClassId", 42);
    // The cast turns -1 into 18446744073709551615, the form in which a negative number fits an
    // unsigned attribute. Narrowing it to int32_t after reading gives -1 again.
    selection->AddAttributeUInt64Value("Prioritiy", static_cast<uint64_t>(int64_t(-1)));
  }
  auto* folder = dom->AddNewElement("Folder", nullptr, root);
  folder->AddAttributeStringValue("Name", "Level 1");
  auto* query = dom->AddNewElement("Query", nullptr, folder);
  query->AddAttributeStringValue("Name", "Doors");
  query->AddAttributeUInt64Value("CodeSpecId", UINT64_MAX);
  // The JSON holds double quotes and backslashes, so it only survives if the writer escapes the
  // quotes that would otherwise end the attribute value.
  query->AddAttributeStringValue("AdvancedQuery", R"({"Queries":[{"Value":"a \"b\""}]})");
  // 1 << 63 is 9223372036854775808, one more than the largest signed 64-bit number. Together with
  // UINT64_MAX above, it would expose a reader or writer that goes through a signed type.
  dom->AddNewElement("Selection", nullptr, query)->AddAttributeUInt64Value("Id", 1ull << 63);

  // The same tree is written plain, indented and without a declaration. None of these may change
  // the element structure or the values, so one set of checks serves all three.
  for (int options : {0, NvXmlDom::TOSTRING_Indent, NvXmlDom::TOSTRING_NoDeclaration}) {
    SCOPED_TRACE(options);
    auto back = RoundTrip(*dom, options);
    ASSERT_TRUE(back.IsValid());
    auto* readRoot = back->GetRootElement();
    ASSERT_NE(nullptr, readRoot);
    EXPECT_EQ("Root", readRoot->GetName());
    EXPECT_EQ("Walls", Attribute(readRoot, "Name"));
    EXPECT_EQ((std::vector<Utf8String>{"Selection", "Selection", "Folder"}), ElementNames(readRoot));

    auto* first = readRoot->GetFirstChild(NvXmlNodeType::Element);
    // Attributes must come back in the order they were added, not sorted: sorting would put Id
    // before Name.
    EXPECT_EQ((std::vector<Utf8String>{"Name", "Id", "QoClassId", "Prioritiy"}), NvXmlText::AttributeNames(*first));
    EXPECT_EQ("part 7", Attribute(first, "Name"));
    EXPECT_EQ(7u, UInt64Attribute(first, "Id"));
    // A priority travels as the bit pattern of a signed 64-bit number.
    EXPECT_EQ(-1, static_cast<int32_t>(UInt64Attribute(first, "Prioritiy")));
    EXPECT_EQ(9u, UInt64Attribute(first->GetNextSibling(NvXmlNodeType::Element), "Id"));

    // Folder is the third element child: first is Selection 7, its sibling is Selection 9, and the
    // next sibling is Folder.
    auto* readFolder = first->GetNextSibling(NvXmlNodeType::Element)->GetNextSibling(NvXmlNodeType::Element);
    auto* readQuery = readFolder->GetFirstChild(NvXmlNodeType::Element);
    ASSERT_NE(nullptr, readQuery);
    EXPECT_EQ("Query", readQuery->GetName());
    // Compares pointers, not names: the parent must be the very node object that was reached by
    // walking down.
    EXPECT_EQ(readFolder, readQuery->GetParent());
    EXPECT_EQ(UINT64_MAX, UInt64Attribute(readQuery, "CodeSpecId"));
    EXPECT_EQ(R"({"Queries":[{"Value":"a \"b\""}]})", Attribute(readQuery, "AdvancedQuery"));
    EXPECT_EQ(1ull << 63, UInt64Attribute(readQuery->GetFirstChild(NvXmlNodeType::Element), "Id"));
    EXPECT_EQ(nullptr, readQuery->GetNextSibling(NvXmlNodeType::Element));
  }
}

TEST(NvXmlRoundTrip, HostileTextsComeBackUnchanged) {
  // XML parsers turn a raw CR LF into LF, and raw line breaks or tabs inside attributes into
  // spaces, so such characters must be escaped on writing. XML 1.0 does not allow the control
  // characters \x01 and \x1f at all, yet they must return too. The last text checks size: 400000
  // characters that each need escaping. No text may contain a NUL, because they are passed on
  // through c_str().
  Utf8String const texts[] = {
      "a & b",  "<Selection Id=\"1\"/>", "\"quoted\" and 'single'", "]]> and <![CDATA[", "<!-- not a comment -->",
      "&amp; stays &amp;", "line\nbreak\r\ncarriage\ttab  ", "\x01\x1f control", "Größe ✓ 配管", "&#65; literal",
      Utf8String(200000, '<') + Utf8String(200000, '&'),
  };
  for (auto const& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    auto dom = NvXmlDom::CreateEmpty();
    auto* root = dom->AddNewElement("Root", nullptr, nullptr);
    ASSERT_EQ(NvXmlStatus::Success, root->AddAttributeStringValue("Name", text.c_str()));
    // The same text is used as attribute value and as element content because the two places have
    // different rules: quotes matter in the first, "]]>" in the second.
    NvXmlText::SetContent(*dom->AddNewElement("Selection", nullptr, root), text.c_str());
    auto back = RoundTrip(*dom);
    ASSERT_TRUE(back.IsValid());
    auto* readRoot = back->GetRootElement();
    EXPECT_EQ(text, Attribute(readRoot, "Name"));
    // The text did not turn into markup: one child element, no other attribute.
    EXPECT_EQ(std::vector<Utf8String>{"Name"}, NvXmlText::AttributeNames(*readRoot));
    EXPECT_EQ(std::vector<Utf8String>{"Selection"}, ElementNames(readRoot));
    EXPECT_EQ(text, NvXmlText::Content(*readRoot->GetFirstChild(NvXmlNodeType::Element)));
  }
}

TEST(NvXmlRead, TextThatIsNotWellFormedIsRefused) {
  // Covers missing, unclosed and multiple roots, text outside the root, bad references, broken
  // attributes and misplaced markup. Character 0 and the surrogate D800 are not XML characters,
  // even as references. An entity declared in a DOCTYPE is refused as well, although XML itself
  // permits it; a bare DOCTYPE before the root is accepted in the next test.
  char const* const texts[] = {
      "",
      "   ",
      "plain text",
      "<a>",
      "<a></b>",
      "<a/><b/>",
      "<a/>trailing",
      "leading<a/>",
      "<a>x & y</a>",
      "<a>&unknown;</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a b=\"<\"/>",
      "<a b=\"x & y\"/>",
      "<a b='1' b='2'/>",
      "<a b=1/>",
      "<a b/>",
      "<a>]]></a>",
      "<1a/>",
      "<a><!-- open</a>",
      "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
      "<a/><!DOCTYPE a>",
  };
  for (char const* text : texts) {
    SCOPED_TRACE(text);
    // Starts as Success so that ReadError can only have come from the reader.
    NvXmlStatus status = NvXmlStatus::Success;
    EXPECT_TRUE(Read(text, &status).IsNull());
    EXPECT_EQ(NvXmlStatus::ReadError, status);
  }
}

TEST(NvXmlRead, WellFormedVariantsAreRead) {
  struct Case {
    char const* text;
    char const* rootName;
    char const* attribute;   // value of attribute "v" of the root
    char const* content;
  };
  // The second row starts with a UTF-8 byte order mark. In the third, &#65; is A and &#x42; is B,
  // which gives <AB"'>&. In the last, only line breaks and blanks surround the child element, and
  // they must not count as content.
  Case const cases[] = {
      {"<?xml version='1.0' encoding='UTF-8'?><r v='1'/>", "r", "1", ""},
      {"\xEF\xBB\xBF<r v=\"2\"></r>", "r", "2", ""},
      {"<!-- before --><r v='&lt;&#65;&#x42;&quot;&apos;&gt;&amp;'/><!-- after -->", "r", "<AB\"'>&", ""},
      {"<!DOCTYPE r><r v=''>t</r>", "r", "", "t"},
      {"<r v='x'><![CDATA[a & <b>]]></r>", "r", "x", "a & <b>"},
      {"<?pi data?>\n<r\n  v = \"y\" >\n  <c/>\n</r>\n", "r", "y", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    auto dom = Read(c.text);
    ASSERT_TRUE(dom.IsValid());
    auto* root = dom->GetRootElement();
    EXPECT_EQ(c.rootName, root->GetName());
    EXPECT_EQ(c.attribute, Attribute(root, "v"));
    EXPECT_EQ(c.content, NvXmlText::Content(*root));
  }
}

TEST(NvXmlRead, ChildrenComeInDocumentOrderByType) {
  // The comment and the processing instruction sit between the other nodes to show that they are
  // left out even when walking with NvXmlNodeType::Any.
  auto dom = Read("<r>one<a/><!-- c --><b/>two<?p x?><c/></r>");
  ASSERT_TRUE(dom.IsValid());
  auto* root = dom->GetRootElement();
  EXPECT_EQ((std::vector<Utf8String>{"a", "b", "c"}), ElementNames(root));
  std::vector<Utf8String> all;
  // Text gets a "text:" prefix so that it cannot be mistaken for an element of the same name.
  for (auto* node = root->GetFirstChild(NvXmlNodeType::Any); node; node = node->GetNextSibling(NvXmlNodeType::Any))
    all.push_back(node->GetType() == NvXmlNodeType::Text ? "text:" + NvXmlText::Content(*node) : node->GetName());
  EXPECT_EQ((std::vector<Utf8String>{"text:one", "a", "b", "text:two", "c"}), all);
  // The same node answers the same pointer, however it is reached.
  auto* a = root->GetFirstChild(NvXmlNodeType::Element);
  EXPECT_EQ(a, root->GetFirstChild(NvXmlNodeType::Element));
  EXPECT_EQ(root, a->GetParent());
  EXPECT_EQ(nullptr, root->GetParent());
}

TEST(NvXmlAttributes, UInt64ReadingRefusesWhatIsNotADecimalNumber) {
  struct Case {
    char const* text;
    NvXmlStatus status;
    uint64_t value;
  };
  // 18446744073709551616 is 2^64 and would wrap to 0 without an overflow check. It has 20 digits,
  // just like the largest valid value, so counting digits is not enough. The C function strtoull
  // would accept "-1" and " 5"; this reader must not.
  Case const cases[] = {
      {"0", NvXmlStatus::Success, 0},
      {"18446744073709551615", NvXmlStatus::Success, UINT64_MAX},
      {"18446744073709551616", NvXmlStatus::BadValue, 77},
      {"99999999999999999999", NvXmlStatus::BadValue, 77},
      {"-1", NvXmlStatus::BadValue, 77},
      {"12a", NvXmlStatus::BadValue, 77},
      {" 5", NvXmlStatus::BadValue, 77},
      {"0x10", NvXmlStatus::BadValue, 77},
      {"", NvXmlStatus::BadValue, 77},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    auto dom = NvXmlDom::CreateEmpty();
    auto* root = dom->AddNewElement("r", nullptr, nullptr);
    root->AddAttributeStringValue("n", c.text);
    uint64_t value = 77;   // left alone unless the read succeeds
    EXPECT_EQ(c.status, root->GetAttributeUInt64Value(value, "n"));
    EXPECT_EQ(c.value, value);
  }
  auto dom = NvXmlDom::CreateEmpty();
  uint64_t value = 5;
  // A missing attribute has its own status, distinct from BadValue, and also leaves the output
  // untouched.
  EXPECT_EQ(NvXmlStatus::NoSuchAttribute, dom->AddNewElement("r", nullptr, nullptr)->GetAttributeUInt64Value(value, "n"));
  EXPECT_EQ(5u, value);
}

TEST(NvXmlBuild, RefusesWhatWouldMakeTheTextUnreadable) {
  auto dom = NvXmlDom::CreateEmpty();
  EXPECT_EQ(nullptr, dom->GetRootElement());
  EXPECT_EQ(nullptr, dom->AddNewElement("a b", nullptr, nullptr));
  EXPECT_EQ(nullptr, dom->AddNewElement("", nullptr, nullptr));
  EXPECT_EQ(nullptr, dom->AddNewElement("r>", nullptr, nullptr));
  // The refused calls above must not have left a root behind, or this one would fail. The second
  // argument shows up after the round trip as the attribute xmlns, ahead of those added later.
  auto* root = dom->AddNewElement("Root", "urn:clx", nullptr);
  ASSERT_NE(nullptr, root);
  // A document has one root, so a second element without a parent is refused, just as the reader
  // refuses "<a/><b/>".
  EXPECT_EQ(nullptr, dom->AddNewElement("Second", nullptr, nullptr));
  EXPECT_EQ(NvXmlStatus::BadArgument, root->AddAttributeStringValue("x\"y", "1"));
  EXPECT_EQ(NvXmlStatus::BadArgument, root->AddAttributeStringValue("a b", "1"));
  // A text node can have neither children nor attributes, which the next two checks confirm.
  auto* text = NvXmlText::AddText(*dom, "t", root);
  EXPECT_EQ(nullptr, dom->AddNewElement("Child", nullptr, text));
  EXPECT_EQ(NvXmlStatus::BadArgument, text->AddAttributeStringValue("n", "1"));

  auto other = NvXmlDom::CreateEmpty();
  // The parent belongs to another document, and a tree must not mix nodes of two documents.
  EXPECT_EQ(nullptr, other->AddNewElement("Child", nullptr, root));

  // Setting an attribute again replaces its value in its place.
  root->AddAttributeStringValue("n", "1");
  root->AddAttributeStringValue("m", "2");
  // Overwrites the string "1" with the number 3. The attribute n keeps its place before m, so the
  // order is n, m and not m, n.
  root->AddAttributeUInt64Value("n", 3);
  auto back = RoundTrip(*dom);
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ((std::vector<Utf8String>{"xmlns", "n", "m"}), NvXmlText::AttributeNames(*back->GetRootElement()));
  EXPECT_EQ("urn:clx", Attribute(back->GetRootElement(), "xmlns"));
  EXPECT_EQ("3", Attribute(back->GetRootElement(), "n"));
  EXPECT_EQ("t", NvXmlText::Content(*back->GetRootElement()));
}

TEST(NvXmlBuild, SetContentReplacesTextsAndKeepsChildElements) {
  auto dom = Read("<r>one<x/>two<y a='1'/>three</r>");
  ASSERT_TRUE(dom.IsValid());
  auto* root = dom->GetRootElement();
  // Content joins the element's own texts in document order, skipping the elements between them.
  EXPECT_EQ("onetwothree", NvXmlText::Content(*root));
  NvXmlText::SetContent(*root, "new");
  EXPECT_EQ("new", NvXmlText::Content(*root));
  EXPECT_EQ((std::vector<Utf8String>{"x", "y"}), ElementNames(root));
  auto* y = root->GetFirstChild(NvXmlNodeType::Element)->GetNextSibling(NvXmlNodeType::Element);
  // Adding a node must not invalidate pointers already handed out: y is fetched before this call
  // and read after it.
  dom->AddNewElement("z", nullptr, root);
  EXPECT_EQ("1", Attribute(y, "a"));

  auto back = RoundTrip(*dom);
  ASSERT_TRUE(back.IsValid());
  std::vector<Utf8String> all;
  for (auto* node = back->GetRootElement()->GetFirstChild(NvXmlNodeType::Any); node;
       node = node->GetNextSibling(NvXmlNodeType::Any))
    all.push_back(node->GetType() == NvXmlNodeType::Text ? "text:" + NvXmlText::Content(*node) : node->GetName());
  // The three old texts are gone and the new one stands after the children that existed when it
  // was set. The later z follows it.
  EXPECT_EQ((std::vector<Utf8String>{"x", "y", "text:new", "z"}), all);
}

}  // namespace
