// Fuzz target "ruleset_xml": the input as presentation rule-set XML.
#include "Clustrel/host/QoPresentation.h"
#include "proof/fuzzing/FuzzHarness.h"

namespace FuzzHarness {

std::string RuleSetXml(uint8_t const* data, size_t size) {
  Utf8String const xml(reinterpret_cast<char const*>(data), size);
  PresentationRuleSetPtr const ruleset = PresentationRuleSet::ReadFromXmlString(xml);
  if (!ruleset) return "";
  // What was read is whole: its header answers without touching freed or missing parts.
  std::string const summary = ruleset->GetRuleSetId() + ruleset->GetSupportedSchemas();
  if (ruleset->GetVersionMajor() < 0 || ruleset->GetVersionMinor() < 0)
    return "negative version read from " + xml.substr(0, 200) + " (" + summary + ")";
  return "";
}

}  // namespace FuzzHarness
