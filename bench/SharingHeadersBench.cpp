// The sharing module's header list with n items: the first listing of a
// session (n inserts) and the delete of a shared folder of n items (n
// removals), beside the raw work of making the n headers and appending them
// to a vector.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Clustrel/host/Tamsync.h"
#include "support/BenchRatios.h"

namespace {

using Tamsync::SharingHeader;
using Tamsync::SharingHeaderPtr;
using Tamsync::SharingModuleBase;

// Keys in the order a store lists them, as the client hands them out.
SharingHeaderPtr NewHeader(std::shared_ptr<SharingModuleBase> const& module, uint64_t id) {
  auto header = std::make_shared<SharingHeader>("bench", module);
  header->SetKey(QoInstanceKey(7, id));
  return header;
}

void BM_InsertSharingHeaders(benchmark::State& state) {
  uint64_t const n = uint64_t(state.range(0));
  for (auto _ : state) {
    auto module = std::make_shared<SharingModuleBase>("Bench", 1, 0);
    module->ReserveHeaders(n);   // as the client does with the listing in hand
    for (uint64_t id = 1; id <= n; ++id) module->InsertHeader(NewHeader(module, id));
    benchmark::DoNotOptimize(module->GetHeader(QoInstanceKey(7, n)));
    state.PauseTiming();
    module.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_InsertSharingHeaders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RemoveSharingHeaders(benchmark::State& state) {
  uint64_t const n = uint64_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto module = std::make_shared<SharingModuleBase>("Bench", 1, 0);
    std::vector<SharingHeaderPtr> headers;
    for (uint64_t id = 1; id <= n; ++id) headers.push_back(NewHeader(module, id));
    for (SharingHeaderPtr const& header : headers) module->InsertHeader(header);
    state.ResumeTiming();
    for (SharingHeaderPtr const& header : headers) module->RemoveHeader(header);
    benchmark::DoNotOptimize(module->GetHeaders().size());
    state.PauseTiming();
    headers.clear();
    module.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveSharingHeaders)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawSharingHeaderVector(benchmark::State& state) {
  uint64_t const n = uint64_t(state.range(0));
  auto module = std::make_shared<SharingModuleBase>("Bench", 1, 0);
  for (auto _ : state) {
    std::vector<SharingHeaderPtr> headers;
    for (uint64_t id = 1; id <= n; ++id) headers.push_back(NewHeader(module, id));
    benchmark::DoNotOptimize(headers.back());
    state.PauseTiming();
    headers.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RawSharingHeaderVector)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

bool Register() {
  for (char const* size : {"1000", "10000", "100000"}) {
    std::string const words = std::string(size) + " items";
    std::string const raw = std::string("BM_RawSharingHeaderVector/") + size;
    RegisterBenchRatio({"Sharing header list: first listing (InsertHeader each)", words,
                        std::string("BM_InsertSharingHeaders/") + size, raw});
    RegisterBenchRatio({"Sharing header list: shared folder deleted (RemoveHeader each)", words,
                        std::string("BM_RemoveSharingHeaders/") + size, raw});
  }
  // Growth rows: the larger size against the one 10x smaller (goal: at most 12x).
  RegisterBenchGrowth("Sharing header list: first listing (InsertHeader each)", "BM_InsertSharingHeaders",
                      {"1000", "10000", "100000"}, "items");
  RegisterBenchGrowth("Sharing header list: shared folder deleted (RemoveHeader each)", "BM_RemoveSharingHeaders",
                      {"1000", "10000", "100000"}, "items");
  RegisterBenchGrowth("raw header vector", "BM_RawSharingHeaderVector",
                      {"1000", "10000", "100000"}, "items");
  return true;
}
bool const registered = Register();

}  // namespace
