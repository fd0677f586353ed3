// The work the IFC benchmarks time, shared by them: importing a model into a
// project, and the raw work beside it, reading (or writing) the file's bytes once.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

// A path in the temporary folder, unique to this process.
std::string BenchTempPath(char const* name);

// Reads the file in 1 MB chunks once per iteration.
void RawRead(benchmark::State& state, std::string const& path);

// Writes bytes in 1 MB chunks to a file of the temporary folder once per iteration.
void RawWrite(benchmark::State& state, uint64_t bytes);

// Imports the model into a new project once per iteration (the project is replaced each time);
// reports the process's peak resident memory so far as peakRssMB.
void Import(benchmark::State& state, std::string const& path);

// Reads the model into an IfcModel once per iteration, without writing a project.
void ReadModel(benchmark::State& state, std::string const& path);
