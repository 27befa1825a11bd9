// tests/support/wired_run.h: the state of one run wired to a platform held
// in memory, for tests and benchmarks that drive one subsystem by hand
// (the scanner, the machine) instead of a whole run.
#pragma once
#include <memory>
#include <string>

#include "driver/run.h"
#include "tests/support/memory_platform.h"

namespace pl0 {

struct WiredRun {
  // The console writes to sink, or to the platform's own output.
  explicit WiredRun(Sink* sink = nullptr) : con(sink != nullptr ? *sink : pf.out, false, pf) {}

  // Everything printed so far on the platform's output.
  const std::string& console() {
    con.flush();
    return pf.out.text;
  }

  MemoryPlatform pf;
  Console con;
  std::unique_ptr<RUNSTATE> st = std::make_unique<RUNSTATE>(pf, con);
  SOURCEREADER& rd = st->rd;
  SCANNER& sc = st->sc;
  CODESTORE& store = st->store;
  MACHINE& vm = st->vm;
};

}  // namespace pl0
