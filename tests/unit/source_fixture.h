// A scanner reading a source held in memory, for tests of the scanner and
// of the recovery routine.
#pragma once
#include <memory>
#include <string>

#include "driver/reader.h"
#include "scanner/scanner.h"
#include "tests/support/memory_platform.h"

namespace pl0 {

struct SourceFixture {
  explicit SourceFixture(const std::string& text) {
    pf.files["s"] = text;
    pf.open_source("s");
    rd->con = &con;
    rd->zdroj.platform = &pf;
    sc.rd = rd.get();
    sc.init_ssym();
  }
  // Everything printed so far.
  const std::string& console() {
    con.flush();
    return pf.out.text;
  }

  MemoryPlatform pf;
  Console con{pf.out, false, pf};
  std::unique_ptr<SOURCEREADER> rd = std::make_unique<SOURCEREADER>();
  SCANNER sc;
};

}  // namespace pl0
