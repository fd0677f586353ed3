// The load test's stream of requests: lookups, adds, removes, reorders, renames
// and documents in random proportion, built window by window on the tree model.
// Each step carries its own check, which applies the request to the model and
// compares the answer with what the model says it must be; the checks run in
// the order the answers come back.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "proof/LoadTreeModel.h"

struct LoadStep {
  std::string line;                                     // the request line, without its line feed
  Json::Value::UInt64 id = 0;                           // the id it carries
  std::function<std::string(Json::Value const&)> check;  // empty text when the answer is right
};

// What the reference project holds, as the sample command describes it.
struct LoadProject {
  ModelId rootFolder = 0;
  std::vector<ModelId> parts;          // parts in assemblies
  std::vector<ModelId> looseParts;
  std::vector<ModelId> assemblies;
};

class LoadRequestMix {
 public:
  LoadRequestMix(LoadTreeModel& model, LoadProject const& project, unsigned seed);

  // Steps worth at most `room` messages. Every step names only groups and folders
  // that exist when the window starts and that no earlier step of the window
  // deletes, so the window can be sent without waiting for its answers.
  std::vector<LoadStep> NextWindow(size_t room);

  // How many requests of each type were made so far.
  std::map<std::string, size_t> const& Counts() const { return m_counts; }

 private:
  void AddStep(std::vector<LoadStep>& out, char const* type, Json::Value const& request,
               std::function<std::string(Json::Value const&)> check);

  void Lookup(std::vector<LoadStep>& out);
  void Document(std::vector<LoadStep>& out);
  void Create(std::vector<LoadStep>& out);
  void AddMembers(std::vector<LoadStep>& out);
  void RemoveMembers(std::vector<LoadStep>& out);
  void DeleteTreeItem(std::vector<LoadStep>& out);
  void Reorder(std::vector<LoadStep>& out);
  void Rename(std::vector<LoadStep>& out);

  ModelId PickGroup(bool childGroupsOnly = false);
  ModelId PickFolder(bool includeRoot);
  void Doom(ModelId groupOrFolder);
  std::string NextLabel();
  int Roll(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_random); }

  LoadTreeModel& m_model;
  LoadProject const& m_project;
  std::mt19937_64 m_random;
  Json::Value::UInt64 m_nextId = 1;
  int m_labels = 0;
  std::vector<ModelId> m_groups, m_childGroups, m_folders;   // as the window started
  std::set<ModelId> m_doomed;                                // deleted by an earlier step of the window
  std::map<std::string, size_t> m_counts;
};
