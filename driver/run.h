// driver/run.h: one whole run of the program: prompt, open, compile, list,
// report, run. Everything it touches outside its own state goes through the
// Platform, so a test or a fuzzer can make thousands of runs in one process.
#pragma once
#include "compiler/code.h"
#include "compiler/table.h"
#include "diagnostics/symset.h"
#include "driver/console.h"
#include "driver/platform.h"
#include "driver/reader.h"
#include "interpreter/interpret.h"
#include "listing/listing.h"
#include "scanner/scanner.h"

namespace pl0 {

// The state of one run, zero when the run starts. Each subsystem is wired
// to what it uses when it is made; the whole is built from the platform and
// the console of the run, and is too big for a small stack: make it on the
// heap (std::make_unique<RUNSTATE>(platform, con)).
struct RUNSTATE {
  RUNSTATE(Platform& platform, Console& con) : rd(con, platform), sc(rd), tab(rd), store(con) {}
  SOURCEREADER rd;
  SCANNER sc;
  STARTSETS sets;
  IDTABLE tab;
  CODESTORE store;
  MACHINE vm;
  LISTING tabsym;
};

// Returns the exit status; never ends the process itself.
int run(Platform& platform, const RunOptions& options = {});

}  // namespace pl0
