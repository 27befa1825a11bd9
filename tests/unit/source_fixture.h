// A scanner reading a source held in memory, for tests of the scanner and
// of the recovery routine.
#pragma once
#include <string>

#include "tests/support/wired_run.h"

namespace pl0 {

struct SourceFixture {
  explicit SourceFixture(const std::string& text) {
    run.pf.files["s"] = text;
    run.pf.open_source("s");
    sc.init_ssym();
  }
  // Everything printed so far.
  const std::string& console() { return run.console(); }

  WiredRun run;
  SOURCEREADER* rd = &run.rd;
  SCANNER& sc = run.sc;
};

}  // namespace pl0
