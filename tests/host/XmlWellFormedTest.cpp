// What the host takes for XML: the group data document's reader (NvXmlDom) and
// the rule-set reader run the same check before their parser, so a text is XML
// to both or to neither.
#include <gtest/gtest.h>

#include <string>

#include "Clustrel/host/NvXml.h"
#include "Host/NvXml/XmlSyntaxCheck.h"
#include "Host/QoPresentation/RuleSetReader.h"

namespace {

// Checks that the host's two XML readers agree with one expected verdict for each text, and that
// the syntax check gives its own verdicts without a parser behind it. Two helpers reduce the
// readers to yes or no: this one asks whether the DOM is valid, the other whether a rule-set model
// came out. The first test sends its whole table through both helpers. The second calls
// CheckXmlSyntax directly, so its fragments need not be rule sets. The rows share no state and can
// stand in any order.
bool ReadAsDocument(std::string const& text) {
  NvXmlStatus status = NvXmlStatus::Success;
  // The length is passed along, so a text with a raw NUL reaches the reader whole.
  return NvXmlDom::CreateAndReadFromString(status, text.data(), text.size()).IsValid();
}

// The verdict is whether a model was produced, not the status. The message is stored in both
// cases, so error must not be null.
bool ReadAsRuleSet(std::string const& text, Utf8String* error) {
  std::shared_ptr<PresentationEngine::RuleSetModel const> model;
  HostStatus const status = PresentationEngine::ReadRuleSet(Utf8String(text), model);
  *error = status.Message();
  return model != nullptr;
}

// The texts are rule sets with no rules, so a refusal can only come from the XML.
TEST(XmlWellFormed, BothReadersGiveTheSameVerdict) {
  struct Case {
    char const* what;
    // A std::string, so that the raw NUL row can hold its NUL. As a plain literal that row would
    // be cut after "a" and be refused as an unclosed root, which tests something else.
    std::string text;
    bool wellFormed;
  };
  using namespace std::string_literals;
  // The verdicts are the host's own. Control characters are refused raw but pass as references
  // such as &#1;, and an internal subset passes while a reference to an entity declared in it is
  // refused. In the non-ASCII row the literal is split after \x9f because a hex escape takes in
  // all hex digits that follow, and the next letter is "e".
  Case const cases[] = {
      {"an empty rule set", R"(<PresentationRuleSet RuleSetId="T"/>)", true},
      {"non-ASCII text and attribute",
       "<PresentationRuleSet RuleSetId=\"Gr\xc3\xb6\xc3\x9f" "e \xe2\x9c\x93 \xe9\x85\x8d\xe7\xae\xa1\">"
       "Pl\xc3\xa4ne \xe2\x80\x94 \xf0\x9f\x8f\x97</PresentationRuleSet>",
       true},
      {"a byte order mark, a declaration, blanks and line ends",
       "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<PresentationRuleSet\tRuleSetId='T'>a\tb\r\nc</PresentationRuleSet>\n",
       true},
      {"references to control characters", R"(<PresentationRuleSet RuleSetId="a&#1;b">&#x1F;&#8;</PresentationRuleSet>)",
       true},
      {"predefined entities", R"(<PresentationRuleSet RuleSetId="&lt;&amp;&quot;">&apos;&gt;&#38;</PresentationRuleSet>)",
       true},
      {"a DOCTYPE", R"(<!DOCTYPE PresentationRuleSet><PresentationRuleSet RuleSetId="T"/>)", true},
      {"a DOCTYPE with an internal subset",
       R"(<!DOCTYPE PresentationRuleSet [<!ELEMENT PresentationRuleSet ANY>]><PresentationRuleSet RuleSetId="T"/>)",
       true},
      {"markup characters in a comment and a CDATA section",
       R"(<PresentationRuleSet RuleSetId="T"><!-- & < --><![CDATA[ & < ]]></PresentationRuleSet>)", true},
      {"\"]]>\" in an attribute value", R"(<PresentationRuleSet RuleSetId="]]>"/>)", true},

      {"a raw control character in text", "<PresentationRuleSet RuleSetId=\"T\">\x03</PresentationRuleSet>", false},
      {"a raw control character in an attribute value", "<PresentationRuleSet RuleSetId=\"a\x1f\"/>", false},
      {"a raw control character in a comment", "<PresentationRuleSet RuleSetId=\"T\"><!-- \x01 --></PresentationRuleSet>",
       false},
      {"a raw control character in a tag", "<PresentationRuleSet\x0b RuleSetId=\"T\"/>", false},
      {"a raw control character after the root", "<PresentationRuleSet RuleSetId=\"T\"/>\x02", false},
      {"a raw NUL", "<PresentationRuleSet RuleSetId=\"T\">a\0b</PresentationRuleSet>"s, false},
      {"a reference to NUL", R"(<PresentationRuleSet RuleSetId="&#0;"/>)", false},
      {"a reference to a surrogate", R"(<PresentationRuleSet RuleSetId="T">&#xD800;</PresentationRuleSet>)", false},
      {"a reference to U+FFFE", R"(<PresentationRuleSet RuleSetId="T">&#xFFFE;</PresentationRuleSet>)", false},
      {"a repeated attribute", R"(<PresentationRuleSet RuleSetId="T" RuleSetId="U"/>)", false},
      {"\"]]>\" in text", R"(<PresentationRuleSet RuleSetId="T">a ]]> b</PresentationRuleSet>)", false},
      {"a bare & in text", R"(<PresentationRuleSet RuleSetId="T">M&E</PresentationRuleSet>)", false},
      {"a bare & in an attribute value", R"(<PresentationRuleSet RuleSetId="M&E"/>)", false},
      {"an unknown entity", R"(<PresentationRuleSet RuleSetId="&nbsp;"/>)", false},
      {"\"<\" in an attribute value", R"(<PresentationRuleSet RuleSetId="a<b"/>)", false},
      {"two roots", R"(<PresentationRuleSet RuleSetId="T"/><PresentationRuleSet RuleSetId="U"/>)", false},
      {"text after the root", R"(<PresentationRuleSet RuleSetId="T"/>trailing)", false},
      {"a declared entity",
       R"(<!DOCTYPE PresentationRuleSet [<!ENTITY e "x">]><PresentationRuleSet RuleSetId="&e;"/>)", false},
      {"a DOCTYPE after the root", R"(<PresentationRuleSet RuleSetId="T"/><!DOCTYPE PresentationRuleSet>)", false},
      {"an unclosed root", R"(<PresentationRuleSet RuleSetId="T">)", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    Utf8String error;
    // The message is streamed after the call has filled it, so a text refused by mistake is
    // reported with the reader's reason.
    EXPECT_EQ(c.wellFormed, ReadAsRuleSet(c.text, &error)) << error;
    EXPECT_EQ(c.wellFormed, ReadAsDocument(c.text));
  }
}

TEST(XmlWellFormed, RefusesWhatTheParserLetsThrough) {
  struct Case {
    char const* xml;
    bool wellFormed;
  };
  // Bare "&" and "<" are harmless inside comments, CDATA sections and processing instructions, but
  // raw control characters are refused there too. &#x110000; is one past the last Unicode code
  // point, 0x10FFFF. These are plain C strings, so a row with a raw NUL cannot go here.
  Case const cases[] = {
      {R"(<a b="M&amp;E &lt;&gt;&quot;&apos; &#38; &#x26;"/>)", true},
      {R"(<a>x &amp; y</a>)", true},
      {R"(<a b='x"y' c="x'y"/>)", true},
      {R"(<a><!-- & < --><![CDATA[ & < ]]><?pi & ?></a>)", true},
      {R"(<a b="M&E"/>)", false},
      {R"(<a>M&E</a>)", false},
      {R"(<a b="&foo;"/>)", false},
      {R"(<a b="&#0;"/>)", false},
      {R"(<a b="&#xZZ;"/>)", false},
      {R"(<a b="&#x110000;"/>)", false},
      {R"(<a b="x<y"/>)", false},
      {R"(<a><!-- never closed </a>)", false},
      {R"(<a b="unclosed)", false},
      {"<a><![CDATA[\x01]]></a>", false},
      {"<a><?pi \x01?></a>", false},
      {"<a></a\x01>", false},
      {"<!DOCTYPE a [\x01]><a/>", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.xml);
    HostStatus const status = CheckXmlSyntax(c.xml);
    EXPECT_EQ(c.wellFormed, status.IsOk());
    // The message must be empty exactly when the text passes, so a refusal without a reason fails
    // as well.
    EXPECT_EQ(c.wellFormed, status.Message().empty());
  }
}

}  // namespace
