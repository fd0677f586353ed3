// The table of fuzz targets by name.
#include "proof/fuzzing/FuzzHarness.h"

namespace FuzzHarness {

// Maps a fuzz target's name to its entry function. FindTarget scans the static table that Targets
// builds on its first call, so the pointer it answers stays valid until exit.
std::vector<Target> const& Targets() {
  static std::vector<Target> const targets = {
      {"messages", &Messages},     {"group_import", &GroupImport},       {"ruleset_xml", &RuleSetXml},
      {"expression", &Expression}, {"advanced_search", &AdvancedSearch}, {"sharing_reload", &SharingReload},
  };
  return targets;
}

Target const* FindTarget(std::string_view name) {
  for (Target const& target : Targets())
    if (name == target.name) return &target;
  return nullptr;
}

}  // namespace FuzzHarness
