// The libFuzzer entry of one fuzz target; CMake builds it once per target and
// names the target in CLX_FUZZ_TARGET. A broken check aborts, so libFuzzer
// keeps the input like any crash.
#include <cstdio>
#include <cstdlib>

#include "Host/Application/HostApplication.h"
#include "proof/fuzzing/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // The host every input runs in; libFuzzer ends the process without unwinding.
  static HostApplication* const application = new HostApplication();
  (void)application;
  static FuzzHarness::Target const* const target = FuzzHarness::FindTarget(CLX_FUZZ_TARGET);
  if (!target) {
    std::fprintf(stderr, "no fuzz target named %s\n", CLX_FUZZ_TARGET);
    std::abort();
  }
  std::string const broken = target->run(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "fuzz target %s: %s\n", CLX_FUZZ_TARGET, broken.c_str());
    std::abort();
  }
  return 0;
}
