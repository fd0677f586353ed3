// The requests that work from what the user sees: adding the elements visible
// in the group editing viewport to a group, and opening the group tree to the
// selected instances.
#include "Clustrel/dispatch/ClxJsonReaders.h"
#include "Clustrel/requests/ClxQuery.h"
#include "Clustrel/requests/ClxQueryTarget.h"
#include "Clustrel/store/ClxManager.h"

namespace {

char const* const IdMember[] = {"id", nullptr};
char const* const IdAndRuleset[] = {"id", "ruleset", nullptr};

}  // namespace

int ClxQuery::HandleAddVisibleElements(Json::Value& response, Json::Value const& request) {
  if (!RequestIsValid(request, IdMember)) {
    response["return"] = ClxManager::Failure;
    return ClxManager::Failure;
  }
  RefCountedCPtr<CustomGroup> group = ClxQueryTarget::Group(request);
  if (!group) return ClxManager::Failure;
  return ClxManager::AddVisibleElements(*group);
}

int ClxQuery::HandleExpandToSelectedInstances(Json::Value&, Json::Value const& request) {
  if (!RequestIsValid(request, IdAndRuleset)) return ClxManager::Failure;
  KynDb* db = ClxQueryTarget::OpenProject();
  if (!db) return ClxManager::Failure;
  // The group only names the database; the host's own lookup logs nothing.
  RefCountedCPtr<CustomGroup> group = CustomGroup::Get(*db, ClxQueryTarget::ReadId(request));
  Utf8String const ruleset = ClxJson::ReadText(ClxJson::Member(request, "ruleset"));
  return ClxManager::ExpandToSelectedInstances(group, ruleset.c_str());
}
