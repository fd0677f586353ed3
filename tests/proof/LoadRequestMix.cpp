// The request kinds of the load test and the answer each must get, in the
// proportions a user interface produces them: mostly lookups, then adds,
// removes, reorders, renames and documents.
#include "proof/LoadRequestMix.h"

#include <algorithm>

#include "apps/clustrel-host/JsonLine.h"

namespace {

constexpr size_t TargetGroups = 600;   // creation slows down above it, deletion below
// Compared with the folders known when the window began, so several creations in one window can
// pass it.
constexpr size_t MaxFolders = 40;

Json::Value Object() { return Json::Value(Json::objectValue); }
Json::Value Id(ModelId id) { return Json::Value(Json::UInt64(id)); }

// Empty when the answer has the status and body given (an absent body counts as null).
std::string Compare(Json::Value const& answer, bool success, Json::Value const& body) {
  std::string const status = answer.get("status", "").asString();
  // Bodies are compared as written text because jsoncpp's own comparison tells a signed 1 from an
  // unsigned 1, which the expected bodies mix freely.
  std::string const got = JsonLine::Write(answer.get("body", Json::Value()));
  std::string const expected = JsonLine::Write(body);
  if (status == (success ? "success" : "error") && got == expected) return "";
  return "answered " + status + " " + got.substr(0, 600) + "; expected " + (success ? "success " : "error ") +
         expected.substr(0, 600);
}

// The id a create request answers; 0, with a reason, when it is not a new id.
ModelId NewId(Json::Value const& answer, LoadTreeModel const& model, std::string& error) {
  Json::Value const body = answer.get("body", Json::Value());
  if (answer.get("status", "").asString() != "success" || !body.isObject() || !body["id"].isUInt64()) {
    error = "no new id in " + JsonLine::Write(answer);
    return 0;
  }
  ModelId const id = body["id"].asUInt64();
  // Deleted ids count as taken too: the host must not hand out an id again after its group or
  // folder is gone.
  if (model.IsGroup(id) || model.IsFolder(id) || model.Deleted().count(id)) {
    error = "id " + std::to_string(id) + " was given before";
    return 0;
  }
  return id;
}

// The set makes the list ascending and free of duplicates; RemoveMembers adds its duplicate by
// hand afterwards.
Json::Value IdList(std::set<ModelId> const& ids) {
  Json::Value list(Json::arrayValue);
  for (ModelId id : ids) list.append(Id(id));
  return list;
}

}  // namespace

// The seed fixes the rolls, so the same seed with the same answers produces the same requests.
LoadRequestMix::LoadRequestMix(LoadTreeModel& model, LoadProject const& project, unsigned seed)
    : m_model(model), m_project(project), m_random(seed) {}

// The request is turned into text now, while check runs later, when its answer is there. Most
// checks of changing requests also apply the change to the model, so each must run once and in the
// order of the steps.
void LoadRequestMix::AddStep(std::vector<LoadStep>& out, char const* type, Json::Value const& request,
                             std::function<std::string(Json::Value const&)> check) {
  Json::Value line = Object();
  line["id"] = m_nextId;
  line["type"] = type;
  line["request"] = request;
  out.push_back(LoadStep{JsonLine::Write(line), m_nextId++, std::move(check)});
  ++m_counts[type];
}

// Picks ids from a snapshot of the model taken here, so the checks of the previous window must
// have run before. Nothing created within a window can be picked until the next one, because its
// id is only known from the answer.
std::vector<LoadStep> LoadRequestMix::NextWindow(size_t room) {
  m_groups.clear();
  m_childGroups.clear();
  m_folders.clear();
  m_doomed.clear();
  for (auto const& [id, group] : m_model.Groups()) {
    m_groups.push_back(id);
    if (!group.inFolder) m_childGroups.push_back(id);
  }
  for (auto const& [id, folder] : m_model.Folders()) m_folders.push_back(id);

  std::vector<LoadStep> steps;
  // A kind that finds nothing to work on adds no step and the loop rolls again. Lookup suits the
  // last place because it adds exactly one step in each of its cases.
  while (steps.size() < room) {
    // The roll is a percentage: 16 create, 30 look up, 10 documents, 12 add, 10 remove, 4 delete,
    // 10 reorder and 8 rename. At 600 groups or more the creation rolls become lookups; above 600,
    // rolls 82 and 83 delete instead of reordering. Below 20 groups the roll is ignored and the
    // window creates, apart from its last step.
    int const roll = Roll(100);
    if (steps.size() + 1 == room)
      Lookup(steps);   // the pairs of AddMembers would not fit
    else if (m_groups.size() < 20 || (roll < 16 && m_groups.size() < TargetGroups))
      Create(steps);
    else if (roll < 46)
      Lookup(steps);
    else if (roll < 56)
      Document(steps);
    else if (roll < 68)
      AddMembers(steps);
    else if (roll < 78)
      RemoveMembers(steps);
    else if (roll < 82 || (roll < 84 && m_groups.size() > TargetGroups))
      DeleteTreeItem(steps);
    else if (roll < 92)
      Reorder(steps);
    else
      Rename(steps);
  }
  return steps;
}

// Gives 0 when there is no group or eight tries hit only doomed ones, so 0 does not prove that
// none is left. Callers must handle it.
ModelId LoadRequestMix::PickGroup(bool childGroupsOnly) {
  std::vector<ModelId> const& from = childGroupsOnly ? m_childGroups : m_groups;
  for (int attempt = 0; attempt < 8 && !from.empty(); ++attempt) {
    ModelId const id = from[size_t(Roll(int(from.size())))];
    if (!m_doomed.count(id)) return id;
  }
  return 0;
}

// The list must hold at least one folder, as the roll indexes it unchecked. The root is a valid
// fallback because DeleteTreeItem never picks it, so it is never doomed; without the root allowed,
// callers must expect 0.
ModelId LoadRequestMix::PickFolder(bool includeRoot) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    ModelId const id = m_folders[size_t(Roll(int(m_folders.size())))];
    if (!m_doomed.count(id) && (includeRoot || id != m_model.Root())) return id;
  }
  return includeRoot ? m_model.Root() : 0;
}

// Marks an item and all below it as unusable for the rest of the window. The model still holds
// them until the delete's answer is checked, but by the time the host handles a later request they
// are gone.
void LoadRequestMix::Doom(ModelId id) {
  m_doomed.insert(id);
  if (m_model.IsGroup(id))
    for (ModelId child : m_model.Group(id).children) Doom(child);
  if (m_model.IsFolder(id)) {
    for (ModelId folder : m_model.Folder(id).folders) Doom(folder);
    for (ModelId group : m_model.Folder(id).groups) Doom(group);
  }
}

// Labels with quotes, back slashes and letters beyond ASCII now and then.
std::string LoadRequestMix::NextLabel() {
  static char const* const Flavours[] = {"Walls ", "Wände \"Nord\" ", "Level\\", "Ebene 3 – ", "Stützen "};
  // The running number makes each label different, so a rename that did not take effect shows up
  // in a later lookup.
  return Flavours[Roll(5)] + std::to_string(++m_labels);
}

// The expected bodies are computed from the model when the answer is checked, not here, so they
// include the changes made by earlier steps of the same window.
void LoadRequestMix::Lookup(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  ModelId const group = PickGroup();
  Json::Value request = Object();
  request["id"] = Id(group);
  // Without a usable group only the question for the root folder is left, which needs no id.
  switch (group == 0 ? 5 : Roll(6)) {
    case 0:
      return AddStep(out, "Clx.Query.GetCustomGroupInfo", request,
                     [&model, group](Json::Value const& a) { return Compare(a, true, model.GroupInfo(group)); });
    case 1:
      return AddStep(out, "Clx.Query.GetGroupType", request, [](Json::Value const& a) {
        Json::Value body = Object();
        body["type"] = "manualClx";
        return Compare(a, true, body);
      });
    case 2: {
      // A live group, a deleted one, a folder or a part: only the first is a group.
      int const kind = Roll(4);
      ModelId asked = group;
      // The choice is limited to the first 64 deleted ids, since std::next walks the set one by
      // one and the set keeps growing. With none deleted yet, the live group is asked for.
      if (kind == 1 && !model.Deleted().empty())
        asked = *std::next(model.Deleted().begin(), Roll(int(std::min<size_t>(model.Deleted().size(), 64))));
      if (kind == 2) asked = PickFolder(true);
      if (kind == 3) asked = m_project.parts[size_t(Roll(int(m_project.parts.size())))];
      request["id"] = Id(asked);
      return AddStep(out, "Clx.Query.CheckGroupExist", request, [&model, asked](Json::Value const& a) {
        Json::Value body = Object();
        // A folder or part id must be answered with success and false, not with an error.
        body["exist"] = model.IsGroup(asked);
        return Compare(a, true, body);
      });
    }
    case 3: {
      ModelId const folder = PickFolder(true);
      request["id"] = Id(folder);
      return AddStep(out, "Clx.Query.GetCustomGroupFolderInfo", request, [&model, folder](Json::Value const& a) {
        Json::Value body = Object();
        body["label"] = model.Folder(folder).label;
        return Compare(a, true, body);
      });
    }
    case 4:
      return AddStep(out, "Clx.Query.GetChildCustomGroupsInfo", request,
                     [&model, group](Json::Value const& a) { return Compare(a, true, model.ChildGroupsInfo(group)); });
    default:
      return AddStep(out, "Clx.Query.GetRootCustomGroupFolder", Object(), [&model](Json::Value const& a) {
        Json::Value body = Object();
        body["id"] = Id(model.Root());
        return Compare(a, true, body);
      });
  }
}

void LoadRequestMix::Document(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  int const kind = Roll(5);
  if (kind == 0) {
    // Without "ObjectId" the root folder is listed.
    ModelId const folder = Roll(2) ? PickFolder(true) : 0;
    Json::Value request = Object();
    if (folder) request["ObjectId"] = Id(folder);
    // A folder of 0 stands for the request without an id, so the expectation is taken from the
    // root.
    return AddStep(out, "Clx.Query.GetCustomGroups", request, [&model, folder](Json::Value const& a) {
      return Compare(a, true, model.FolderGroups(folder ? folder : model.Root()));
    });
  }
  ModelId const group = PickGroup();
  // No step is added here; NextWindow rolls again.
  if (group == 0) return;
  Json::Value request = Object();
  if (kind == 1) {
    request["ObjectId"] = Id(group);
    return AddStep(out, "Clx.Query.GetCustomGroupFolders", request,
                   [&model, group](Json::Value const& a) { return Compare(a, true, model.DescendantGroups(group)); });
  }
  // The group id travels as text; only the text "false" in any case turns recursion off.
  request["ObjectId"] = std::to_string(group);
  // Kind 2 leaves the flag out and kind 3 sends a JSON false, which is not text: both expect the
  // recursive list. Only kind 4 expects the group's own elements.
  bool recursive = true;
  if (kind == 3) request["recursive"] = false;
  if (kind == 4) {
    request["recursive"] = "FALSE";
    recursive = false;
  }
  AddStep(out, "Clx.Query.GetCustomGroupElements", request, [&model, group, recursive](Json::Value const& a) {
    return Compare(a, true, model.GroupElements(group, recursive));
  });
}

void LoadRequestMix::Create(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  std::string const label = NextLabel();
  int const kind = Roll(8);
  // One creation in eight is a folder. At the limit, kind 0 falls through and creates a group
  // instead.
  if (kind == 0 && m_folders.size() < MaxFolders) {
    ModelId const parent = PickFolder(true);
    Json::Value request = Object();
    request["id"] = Id(parent);
    request["label"] = label;
    return AddStep(out, "Clx.Query.CreateCustomGroupFolder", request, [&model, parent, label](Json::Value const& a) {
      std::string error;
      // On a bad answer NewId gives 0 and fills error, and the model stays as it was.
      if (ModelId const id = NewId(a, model, error)) model.AddFolder(id, parent, label);
      return error;
    });
  }
  // Kinds 0 to 4 want a parent group and the others a folder; when PickGroup finds none, the group
  // goes into a folder as well. The className sent must match the kind of parent chosen.
  ModelId const parentGroup = kind < 5 ? PickGroup() : 0;
  ModelId const parent = parentGroup ? parentGroup : PickFolder(true);
  Json::Value request = Object();
  request["id"] = Id(parent);
  request["label"] = label;
  request["className"] = parentGroup ? "CustomGroup" : "CustomGroupFolder";
  request["type"] = "manualClx";
  AddStep(out, "Clx.Query.CreateCustomGroup", request, [&model, parent, parentGroup, label](Json::Value const& a) {
    std::string error;
    if (ModelId const id = NewId(a, model, error)) {
      if (parentGroup)
        model.AddChildGroup(id, parent, label);
      else
        model.AddGroupInFolder(id, parent, label);
    }
    return error;
  });
}

// The host's selection or its displayed elements, then the add request that uses them.
void LoadRequestMix::AddMembers(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  ModelId const group = PickGroup();
  if (group == 0) return;
  // A set, because the same element can be drawn twice: 24 draws may give 22 ids, and the host
  // must report 22.
  std::set<ModelId> ids;
  int const count = 1 + Roll(24);
  bool const selection = Roll(2) == 0;
  for (int i = 0; i < count; ++i) {
    // Of 20 rolls, 0 gives a loose part and 1 to 3 an assembly, but only for display. In a
    // selection those three give ordinary parts.
    int const source = Roll(20);
    if (source == 0)
      ids.insert(m_project.looseParts[size_t(Roll(int(m_project.looseParts.size())))]);
    else if (source < 4 && !selection)
      ids.insert(m_project.assemblies[size_t(Roll(int(m_project.assemblies.size())))]);
    else
      ids.insert(m_project.parts[size_t(Roll(int(m_project.parts.size())))]);
  }
  Json::Value hostRequest = Object();
  hostRequest["ids"] = IdList(ids);
  Json::Value request = Object();
  request["id"] = Id(group);
  if (selection) {
    // This step and the next belong together: the add request names only the group, so the
    // elements come from what the host was last told. A step between them that selects anew would
    // spoil the expectation.
    AddStep(out, "Host.Select", hostRequest, [n = ids.size()](Json::Value const& a) {
      Json::Value body = Object();
      body["selected"] = Json::UInt64(n);
      return Compare(a, true, body);
    });
    return AddStep(out, "Clx.Query.AddSelectedElements", request, [&model, group, ids](Json::Value const& a) {
      // This call changes the model and also tells which answer is due: success with 0 when
      // something was added, otherwise an error with 32768.
      bool const added = model.AddAssembliesOfSelection(group, ids);
      Json::Value body = Object();
      body["return"] = added ? 0 : 32768;
      return Compare(a, added, body);
    });
  }
  hostRequest["undisplayed"] = Json::Value(Json::arrayValue);
  AddStep(out, "Host.Display", hostRequest, [n = ids.size()](Json::Value const& a) {
    Json::Value body = Object();
    body["displayed"] = Json::UInt64(n);
    body["undisplayed"] = 0;
    return Compare(a, true, body);
  });
  AddStep(out, "Clx.Query.AddDisplayedElements", request, [&model, group, ids](Json::Value const& a) {
    bool const added = model.AddDisplayed(group, ids);
    Json::Value body = Object();
    body["return"] = added ? 0 : 32768;
    return Compare(a, added, body);
  });
}

void LoadRequestMix::RemoveMembers(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  ModelId const group = PickGroup();
  if (group == 0) return;
  Json::Value request = Object();
  request["id"] = Id(group);
  // These are the members as the model knows them now; earlier steps of this window may still
  // change them. The checks work on the model's later state, so the expectation holds anyway.
  std::map<ModelId, int> const& members = model.Group(group).members;
  if (Roll(2) == 0) {
    // Some members, some elements that are no member, one id twice.
    std::set<ModelId> ids;
    for (auto const& [member, batch] : members)
      if (Roll(3) == 0) ids.insert(member);
    // Besides mixing in a likely stranger, this keeps the list from being empty, which the
    // repeated first entry below relies on.
    ids.insert(m_project.parts[size_t(Roll(int(m_project.parts.size())))]);
    request["elements"] = IdList(ids);
    request["elements"].append(request["elements"][0]);
    return AddStep(out, "Clx.Query.DeleteElements", request, [&model, group, ids](Json::Value const& a) {
      // The model gets the set without the repeated id: naming an element twice must have the same
      // effect as naming it once.
      model.RemoveMembers(group, ids);
      return Compare(a, true, Json::Value());
    });
  }
  std::set<int> const batches = model.Batches(group);
  // Usually a batch the group has; one time in five, or when it has none, a number from 0 to 2
  // that may match nothing. Success with a null body is expected either way.
  int const batch = batches.empty() || Roll(5) == 0 ? Roll(3) : *std::next(batches.begin(), Roll(int(batches.size())));
  request["priority"] = batch;
  AddStep(out, "Clx.Query.DeleteElementsByPriority", request, [&model, group, batch](Json::Value const& a) {
    model.RemoveBatch(group, batch);
    return Compare(a, true, Json::Value());
  });
}

void LoadRequestMix::DeleteTreeItem(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  int const kind = Roll(6);
  // Folders are deleted only while more than three are known, the root included. Otherwise kind 0
  // goes on to the group cases below.
  if (kind == 0 && m_folders.size() > 3) {
    ModelId const folder = PickFolder(false);
    if (folder == 0) return;
    // Dooming comes before the step is queued, so no later step of this window picks anything in
    // the folder.
    Doom(folder);
    Json::Value request = Object();
    request["id"] = Id(folder);
    return AddStep(out, "Clx.Query.DeleteCustomGroupFolder", request, [&model, folder](Json::Value const& a) {
      model.DeleteFolder(folder);
      return Compare(a, true, Json::Value());
    });
  }
  ModelId const group = PickGroup();
  if (group == 0) return;
  Json::Value request = Object();
  request["id"] = Id(group);
  if (kind < 3 && !model.Group(group).children.empty()) {
    // A child batch by its priority: only hidden batch children go (the mix makes
    // none, so the request is refused), yet any child may be one, so all are doomed.
    std::set<ModelId> const& children = model.Group(group).children;
    // The priority is read now, but a reorder queued earlier may change it before the request is
    // handled. The check therefore lets the model decide at that time whether a child matches.
    int const priority = model.Group(*std::next(children.begin(), Roll(int(children.size())))).priority;
    for (ModelId child : children) Doom(child);
    request["priority"] = priority;
    request["deleteContainer"] = true;
    return AddStep(out, "Clx.Query.DeleteElementsByPriority", request, [&model, group, priority](Json::Value const& a) {
      // Whether the model deleted something decides between success and error; the body is null in
      // both cases.
      bool const deleted = model.DeleteChildWithPriority(group, priority);
      return Compare(a, deleted, Json::Value());
    });
  }
  Doom(group);
  AddStep(out, "Clx.Query.DeleteCustomGroup", request, [&model, group](Json::Value const& a) {
    model.DeleteGroup(group);
    return Compare(a, true, Json::Value());
  });
}

void LoadRequestMix::Reorder(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  if (Roll(4) == 0) {
    // A complete order for the children of one group, sent as the tree view sends it.
    ModelId const parent = PickGroup();
    if (parent == 0 || model.Group(parent).children.empty()) return;
    std::vector<std::pair<int, ModelId>> list;
    Json::Value request = Object();
    request["id"] = Id(parent);
    request["elements"] = Json::Value(Json::arrayValue);
    for (ModelId child : model.Group(parent).children) {
      // Doomed children will be gone when the host handles this request. If all are doomed, an
      // empty list is sent.
      if (m_doomed.count(child)) continue;
      // Priorities run from -5 to 34, so negative and equal ones occur, and the host must order
      // children with equal priority as the model does.
      int const priority = Roll(40) - 5;
      list.emplace_back(priority, child);
      Json::Value entry = Object();
      entry["id"] = Id(child);
      entry["priority"] = priority;
      request["elements"].append(entry);
    }
    return AddStep(out, "Clx.Query.SetCustomGroupListOrder", request, [&model, list](Json::Value const& a) {
      model.SetPriorities(list);
      return Compare(a, true, Json::Value());
    });
  }
  // Mostly groups that have siblings; a top-level group now and then (nothing moves).
  ModelId const group = PickGroup(Roll(8) != 0);
  if (group == 0) return;
  // Only the exact text "up" moves a group up. "Up" and the empty text are expected to act like
  // "down".
  static char const* const Directions[] = {"up", "down", "up", "Up", ""};
  std::string const direction = Directions[Roll(5)];
  Json::Value request = Object();
  request["id"] = Id(group);
  request["direction"] = direction;
  AddStep(out, "Clx.Query.ReorderCustomGroup", request, [&model, group, direction](Json::Value const& a) {
    model.Reorder(group, direction == "up");
    return Compare(a, true, Json::Value());
  });
}

void LoadRequestMix::Rename(std::vector<LoadStep>& out) {
  LoadTreeModel& model = m_model;
  // The label is drawn before the target, so a rename that finds no target leaves a gap in the
  // numbers.
  std::string const label = NextLabel();
  Json::Value request = Object();
  request["label"] = label;
  if (Roll(4) == 0) {
    // The root folder is left out, so it is never renamed.
    ModelId const folder = PickFolder(false);
    if (folder == 0) return;
    request["id"] = Id(folder);
    return AddStep(out, "Clx.Query.RenameCustomGroupFolder", request, [&model, folder, label](Json::Value const& a) {
      model.RenameFolder(folder, label);
      return Compare(a, true, Json::Value());
    });
  }
  ModelId const group = PickGroup();
  if (group == 0) return;
  request["id"] = Id(group);
  AddStep(out, "Clx.Query.RenameCustomGroup", request, [&model, group, label](Json::Value const& a) {
    model.RenameGroup(group, label);
    return Compare(a, true, Json::Value());
  });
}
