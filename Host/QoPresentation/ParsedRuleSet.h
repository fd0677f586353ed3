// The engine's rule set: the face the library holds, over the parsed rules
// the engine draws from.
#pragma once

#include <memory>

#include "Clustrel/host/QoPresentation.h"
#include "Host/QoPresentation/RuleSetModel.h"

namespace PresentationEngine {

class ParsedRuleSet final : public PresentationRuleSet {
 public:
  explicit ParsedRuleSet(std::shared_ptr<RuleSetModel const> model) : m_model(std::move(model)) {}

  Utf8String const& GetRuleSetId() const override { return m_model->ruleSetId; }
  int GetVersionMajor() const override { return m_model->versionMajor; }
  int GetVersionMinor() const override { return m_model->versionMinor; }
  Utf8String const& GetSupportedSchemas() const override { return m_model->supportedSchemas; }

  RuleSetModel const& GetModel() const { return *m_model; }

 private:
  std::shared_ptr<RuleSetModel const> m_model;
};

// The parsed rules of a rule set. Every rule set is read by
// PresentationRuleSet::ReadFromXmlString; any other kind throws std::bad_cast.
inline RuleSetModel const& ModelOf(PresentationRuleSet const& ruleset) {
  return dynamic_cast<ParsedRuleSet const&>(ruleset).GetModel();
}

}  // namespace PresentationEngine
