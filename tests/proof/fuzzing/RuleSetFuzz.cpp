// Fuzz target "ruleset_xml": the input as presentation rule-set XML.
#include <pugixml.hpp>

#include <cstring>
#include <sstream>

#include "Clustrel/host/QoPresentation.h"
#include "proof/fuzzing/FuzzHarness.h"

namespace FuzzHarness {

namespace {

std::string Header(PresentationRuleSet const& ruleset) {
  return ruleset.GetRuleSetId() + " " + std::to_string(ruleset.GetVersionMajor()) + "." +
         std::to_string(ruleset.GetVersionMinor()) + " " + ruleset.GetSupportedSchemas();
}

}  // namespace

std::string RuleSetXml(uint8_t const* data, size_t size) {
  Utf8String const xml(reinterpret_cast<char const*>(data), size);
  PresentationRuleSetPtr const ruleset = PresentationRuleSet::ReadFromXmlString(xml);

  pugi::xml_document document;
  bool const isXml = document.load_buffer(xml.data(), xml.size(), pugi::parse_default);
  bool const isRuleSet = isXml && std::strcmp(document.document_element().name(), "PresentationRuleSet") == 0;
  if (!isRuleSet) return ruleset ? "a text that is no rule-set XML was read as a rule set" : "";
  if (!ruleset) return "";

  // What was read depends on the document, not on how its text is written: the
  // same document written out again reads as the same rule set.
  std::ostringstream written;
  document.save(written, "", pugi::format_raw);
  PresentationRuleSetPtr const again = PresentationRuleSet::ReadFromXmlString(written.str());
  if (!again) return "the rule set written out again is refused: " + written.str().substr(0, 300);
  if (Header(*again) != Header(*ruleset))
    return "the rule set written out again reads as " + Header(*again) + " instead of " + Header(*ruleset);
  return "";
}

}  // namespace FuzzHarness
