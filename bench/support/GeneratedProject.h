// A reference project of assemblies x partsPerAssembly parts (and a few loose
// ones) with one generated group choosing the parts' Level, then Zone, and the
// library's locater registered with the application's engine. The project is the
// application's open project once built; a benchmark that opens another puts
// it back.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Clustrel/rules/GeneratedClxRuleSetLocater.h"
#include "Host/KynPlatform/SqliteDb.h"

struct GeneratedProject {
  GeneratedProject(int assemblies, int partsPerAssembly, char const* fileName);

  int parts = 0;   // in assemblies
  std::string path;
  std::unique_ptr<SqliteDb> db;
  RefCountedPtr<GeneratedClxRuleSetLocater> locater;
  KynElementId group = 0;
  Utf8String rulesetId;
};

// The raw work of a generated tree's first level, as a benchmark's loop: the
// parts' Level values and their counts in one statement over p's project.
void RunRawGroupByLevel(benchmark::State& state, GeneratedProject& p);
