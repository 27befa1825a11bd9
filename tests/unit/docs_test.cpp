// Every program shown in the documentation runs as shown: each ```pl0 block
// (with an optional file name after the word) is followed by a ```transcript
// block holding the console as a terminal shows it, the typed name included,
// and ending with "(exit status N)", or by a ```run block holding the same
// from "START PL/0" on; an optional ```tabsym block after it holds TAB.SYM
// with plain line ends.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/usage.h"
#include "interpreter/interpret.h"
#include "interpreter/trace.h"
#include "tests/support/memory_platform.h"
#include "tests/support/wired_run.h"

namespace pl0 {
namespace {

const char* const PROMPT = "Zadej jmeno souboru obsahujiciho zdrojovy text: ";

struct Block {
  std::string info;  // the words after the opening fence
  std::string text;
  int line;
};

std::vector<Block> fenced_blocks(const std::string& path) {
  std::ifstream in(std::string(PL0_SOURCE_DIR) + "/" + path);
  std::vector<Block> blocks;
  std::string line;
  bool inside = false;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("```", 0) == 0) {
      if (inside) {
        inside = false;
      } else {
        inside = true;
        blocks.push_back({line.substr(3), "", number});
      }
    } else if (inside) {
      blocks.back().text += line + "\n";
    }
  }
  return blocks;
}

std::int16_t wrap16(int v) { return static_cast<std::int16_t>(v); }

std::string without_cr(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

void check_examples(const std::string& path, int at_least) {
  std::vector<Block> blocks = fenced_blocks(path);
  int checked = 0;
  for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
    const Block& src = blocks[k];
    const std::string& kind = blocks[k + 1].info;
    if (src.info.rfind("pl0", 0) != 0 || (kind != "transcript" && kind != "run")) continue;
    SCOPED_TRACE(path + ":" + std::to_string(src.line));
    std::string name = src.info.size() > 4 ? src.info.substr(4) : "prog.pl0";
    MemoryPlatform pf;
    pf.stdin_bytes = name + "\n";
    pf.files[name] = src.text;
    int status = run(pf).status;
    std::string shown = pf.out.text;
    ASSERT_EQ(shown.rfind(PROMPT, 0), 0u);
    shown.insert(std::string(PROMPT).size(), name + "\n");  // as the terminal echoes it
    if (shown.back() != '\n') shown += '\n';
    shown += "(exit status " + std::to_string(status) + ")\n";
    if (kind == "run") shown = shown.substr(shown.find("START PL/0\n"));
    EXPECT_EQ(shown, blocks[k + 1].text);
    if (k + 2 < blocks.size() && blocks[k + 2].info == "tabsym") {
      ASSERT_TRUE(pf.listing().has_value());
      std::string listing = without_cr(*pf.listing());
      EXPECT_EQ(listing + "\n", blocks[k + 2].text);
    }
    ++checked;
  }
  EXPECT_GE(checked, at_least) << path;
}

TEST(Docs, ReadmeSession) { check_examples("README.md", 1); }
TEST(Docs, SessionGuide) { check_examples("docs/session.md", 1); }
TEST(Docs, ErrorTable) { check_examples("docs/errors.md", 27); }
TEST(Docs, MachineGuide) { check_examples("docs/machine.md", 1); }
TEST(Docs, Examples) { check_examples("examples/README.md", 5); }

// Every example program is shown in examples/README.md as it is on disk.
TEST(Docs, ExamplesShownAsOnDisk) {
  for (const Block& b : fenced_blocks("examples/README.md")) {
    if (b.info.rfind("pl0 ", 0) != 0) continue;
    SCOPED_TRACE(b.info);
    std::ifstream in(std::string(PL0_SOURCE_DIR) + "/examples/" + b.info.substr(4));
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), b.text);
  }
}

// The code of a listing, read back from TAB.SYM's instruction lines.
void read_code(const std::string& listing, CODESTORE& store) {
  const char* names[9] = {"LIT", "OPR", "LOD", "STO", "CAL", "RET", "INT", "JMP", "JMC"};
  std::istringstream in(listing);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    int index, l, a;
    std::string name;
    if (!(words >> index >> name >> l >> a)) continue;
    for (int f = 0; f < 9; ++f) {
      if (name == names[f]) {
        store.code[store.cx++] = INSTRUCTION{static_cast<FCT>(f), wrap16(l), wrap16(a)};
      }
    }
  }
}

// The step-by-step table of docs/machine.md: the registers after every
// instruction and what it printed, as the machine really runs it.
TEST(Docs, MachineTraceTable) {
  std::ifstream in(std::string(PL0_SOURCE_DIR) + "/docs/machine.md");
  std::string line, source;
  bool in_source = false, in_trace = false;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(in, line)) {
    if (line.rfind("```pl0", 0) == 0) {
      in_source = true;
      source.clear();
    } else if (in_source && line.rfind("```", 0) == 0) {
      in_source = false;
    } else if (in_source) {
      source += line + "\n";
    } else if (line.rfind("<!-- trace", 0) == 0) {
      in_trace = true;
    } else if (in_trace && line.rfind("| ", 0) == 0 &&
               std::isdigit(static_cast<unsigned char>(line[2]))) {
      std::vector<std::string> cells;
      std::istringstream fields(line.substr(1));
      std::string cell;
      while (std::getline(fields, cell, '|')) {
        cell.erase(0, cell.find_first_not_of(' '));
        cell.erase(cell.find_last_not_of(' ') + 1);
        cells.push_back(cell);
      }
      rows.push_back(cells);
    } else if (in_trace && line.empty() && !rows.empty()) {
      break;
    }
  }
  ASSERT_GT(rows.size(), 20u);
  MemoryResult compiled = run_source(source);
  ASSERT_EQ(compiled.status, 0);
  StringSink out;
  WiredRun run{&out};
  Console& con = run.con;
  CODESTORE* store = &run.store;
  SOURCEREADER* rd = &run.rd;
  MACHINE* vm = &run.vm;
  read_code(*compiled.tabsym, *store);
  vm->start();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::vector<std::string>& row = rows[k];
    SCOPED_TRACE("step " + row[0]);
    ASSERT_GE(row.size(), 8u);
    EXPECT_EQ(std::to_string(vm->p), row[1]);
    out.text.clear();
    Halt h = execute(*vm, *store, con, *rd, {}, 1);
    con.flush();
    EXPECT_EQ(h == Halt::finished, k + 1 == rows.size());
    EXPECT_EQ(std::to_string(vm->p), row[3]);
    EXPECT_EQ(std::to_string(vm->b), row[4]);
    EXPECT_EQ(std::to_string(vm->t), row[5]);
    EXPECT_EQ(out.text, row[7].empty() ? "" : row[7] + "\n");
  }
}

// The guide to pl0run shows its --help as it is.
TEST(Docs, CommandLineGuideShowsTheHelpOfPl0run) {
  int shown = 0;
  for (const Block& b : fenced_blocks("docs/command-line.md")) {
    if (b.info != "help") continue;
    EXPECT_EQ(b.text, PL0RUN_USAGE);
    ++shown;
  }
  EXPECT_EQ(shown, 1);
}

class TraceText : public Tracer {
 public:
  std::string text = trace_header();
  void traced(unsigned long step, int at, const INSTRUCTION& i, const MACHINE& m,
              SOURCEPOS where) override {
    text += trace_line(step, at, i, m, where);
  }
};

// The trace of the countdown program in the guide to pl0run is the one pl0run
// --trace writes for it.
TEST(Docs, CommandLineGuideTraceOfTheCountdown) {
  std::vector<Block> blocks = fenced_blocks("docs/command-line.md");
  std::string source;
  int shown = 0;
  for (const Block& b : blocks) {
    if (b.info == "pl0 countdown.pl0") source = b.text;
    if (b.info != "trace countdown.pl0") continue;
    ASSERT_FALSE(source.empty());
    MemoryPlatform pf;
    pf.files["countdown.pl0"] = source;
    TraceText trace;
    RunOptions options;
    options.tracer = &trace;
    EXPECT_EQ(run_file(pf, "countdown.pl0", options).status, 0);
    EXPECT_EQ(b.text, trace.text);
    ++shown;
  }
  EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace pl0
