// Fixtures too large to keep beside the benchmarks after them: each is freed once
// the last benchmark that reads it has reported, so a later benchmark does not
// run in a process still holding that project's caches and heap. A fixture is
// rebuilt if anything asks for it again.
#pragma once

#include <functional>
#include <string>

// Call from a static initialiser beside the benchmarks; release runs once, after
// the report of the benchmark of that name (say "BM_Something/1000").
bool ReleaseAfterReport(std::string const& benchmark, std::function<void()> release);
// Called by the reporter after each benchmark's report.
void RunReleasesAfter(std::string const& benchmark);
