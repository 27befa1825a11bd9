// driver/pl0run.cpp: pl0run, the session of pl0 for scripts, graders,
// editors and learners: the source file named on the command line, no
// prompt, messages in the form FILE:LINE:COLUMN on standard error, a trace
// of the machine, a step limit and an exit status for every outcome. Like
// driver/main.cpp, the only place that touches the real process.
#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "diagnostics/message.h"
#include "driver/command_line.h"
#include "driver/posix_platform.h"
#include "driver/process.h"
#include "driver/result.h"
#include "driver/run.h"
#include "driver/usage.h"
#include "interpreter/trace.h"
#include "layout/layout.h"

namespace {

using pl0::Console;
using pl0::SOURCEPOS;

// When messages are in colour.
enum class Colour { automatic, always, never };

struct Options {
  std::string file;
  std::string name;  // FILE as messages name it
  std::string listing = "TAB.SYM";
  std::string trace_file;             // empty: standard error
  unsigned long max_steps = 0;        // --max-steps; 0 for no limit
  unsigned long long max_output = 0;  // --max-output; 0 for no limit
  Colour colour = Colour::automatic;
  pl0::Engine engine = pl0::Engine::fastest;
  bool quiet = false;
  bool warnings = true;
  bool trace = false;
  bool listing_given = false;
  bool no_listing = false;
  bool from_stdin = false;  // FILE is -: the program comes on standard input
  bool final = false;       // --final
  bool all_errors = false;  // --all-errors: no report folded into another
  bool format = false;      // --format: FILE laid out on standard output, nothing run
};

// When standard output and standard error go to one place (a terminal, or
// one pipe or file, as with 2>&1), ends the line that standard output left
// open (the transcript's last line, "  1 error(s) in PL/0 program", has no
// line end) before anything more is written on standard error, so that no
// message runs on after it. The line end goes to standard error: standard
// output keeps its bytes.
class SharedTerminal : public pl0::Sink {
 public:
  SharedTerminal(pl0::Sink& out, bool shared) : out_(out), shared_(shared) {}
  // Standard output, passed through.
  int write(const char* data, std::size_t n) override {
    if (n > 0) {
      last_ = data[n - 1];
      ++writes_;
    }
    return out_.write(data, n);
  }
  void end_line(Console& err) {
    if (!shared_ || last_ == '\n' || writes_ == ended_at_) return;
    err.putc('\n');
    ended_at_ = writes_;
  }

 private:
  pl0::Sink& out_;
  bool shared_;
  char last_ = '\n';
  unsigned long long writes_ = 0, ended_at_ = 0;
};

// Whether standard output and standard error go to one place: one
// terminal, or the same pipe or file.
bool one_place() {
  struct stat out {
  }, err{};
  if (::fstat(1, &out) != 0 || ::fstat(2, &err) != 0) return false;
  if (::isatty(1) == 1 && ::isatty(2) == 1) return out.st_rdev == err.st_rdev;
  return out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

// The real process, with the listing where the options put it, and the
// program on standard input for FILE -.
class Pl0runPlatform : public pl0::PosixPlatform {
 public:
  Pl0runPlatform(const Options& o, const volatile std::sig_atomic_t* interrupt)
      : PosixPlatform(interrupt, o.listing, "pl0run"),
        o_(o),
        out_(PosixPlatform::console(), one_place()) {}
  pl0::Sink& console() override { return out_; }
  // Standard output, which ends its open line for standard error's sake.
  SharedTerminal& terminal() { return out_; }
  int open_listing() override {
    failed_ = "listing";
    error_ = o_.no_listing ? 0 : PosixPlatform::open_listing();
    return error_;
  }
  int write_listing(const char* data, std::size_t n) override {
    return o_.no_listing ? 0 : PosixPlatform::write_listing(data, n);
  }
  int open_source(const std::string& name) override {
    failed_ = "source";
    error_ = o_.from_stdin ? 0 : PosixPlatform::open_source(name);
    return error_;
  }
  long read_source(char* buf, std::size_t cap) override {
    long n = o_.from_stdin ? read_stdin(buf, cap) : PosixPlatform::read_source(buf, cap);
    if (n < 0) error_ = static_cast<int>(-n);
    return n;
  }
  // What the last open was for, "listing" or "source", and why the last
  // open or read failed: an errno value.
  const char* failed() const { return failed_; }
  int error() const { return error_; }

 private:
  const Options& o_;
  SharedTerminal out_;
  const char* failed_ = "";
  int error_ = 0;
};

// Turns what the session reports into messages on standard error. The
// compiler's reports are held until the compilation ends, then shown one
// slip at a time (diagnostics/message.h), unless all_errors asks for every
// one in a message of its own.
class Messages : public pl0::RunObserver {
 public:
  Messages(Console& err, const std::string& file, bool colour, bool warnings, bool all_errors,
           SharedTerminal& terminal)
      : err_(err),
        file_(file),
        colour_(colour),
        warnings_(warnings),
        all_errors_(all_errors),
        terminal_(terminal) {}

  void error(const pl0::REPORT& r) override {
    if (r.kind == pl0::KIND::incomplete) incomplete_ = true;  // its stop says nothing more
    show(r);
  }
  void warning(const pl0::REPORT& r) override {
    if (warnings_) show(r);
  }
  void compiled(int /*errors*/) override { flush(); }
  void stopped(int status, bool running, SOURCEPOS at, const char* message) override {
    pl0::REPORT stop;
    stop.running = running;
    stop.at = at;
    stop.message = message;
    stopped_report(status, stop, running, at, message);
  }
  // A stop with a message of its own, at its place with its source line,
  // in the program's words (driver/stop_words.h), never in colour.
  void stopped_report(int status, const pl0::REPORT& r, bool /*running*/, SOURCEPOS /*at*/,
                      const char* message) override {
    flush();
    if (message[0] == '\0' || (incomplete_ && status == pl0::STATUS_INCOMPLETE)) return;
    put(pl0::format_report(file_, r, false));
    told();
  }
  // Shows the reports held, one slip at a time.
  void flush() {
    for (const pl0::SLIP& slip : pl0::fold(held_)) {
      const pl0::REPORT& lead = held_[slip.lead];
      put(pl0::format_report(file_, lead, colour_) + pl0::format_extras(file_, lead, colour_) +
          pl0::folded_line(lead, static_cast<int>(slip.folded.size())));
    }
    held_.clear();
    told();
  }

 private:
  // A report of the machine's, or with all_errors any, is shown at once.
  void show(const pl0::REPORT& r) {
    if (all_errors_ || r.running) {
      flush();
      put(pl0::format_report(file_, r, colour_) + pl0::format_extras(file_, r, colour_));
      told();
    } else {
      held_.push_back(r);
    }
  }
  void put(const std::string& text) {
    terminal_.end_line(err_);
    err_.put(text.data(), text.size());
  }
  // A message is written at once, so that a run killed later keeps it.
  void told() { err_.flush_quietly(); }
  Console& err_;
  const std::string& file_;
  bool colour_;
  bool warnings_;
  bool all_errors_;
  SharedTerminal& terminal_;
  bool incomplete_ = false;
  std::vector<pl0::REPORT> held_;
};

class TraceWriter : public pl0::Tracer {
 public:
  explicit TraceWriter(Console& out) : out_(out) { out_.put(pl0::trace_header().c_str()); }
  void traced(unsigned long step, int at, const pl0::INSTRUCTION& i, const pl0::MACHINE& m,
              SOURCEPOS where) override {
    out_.put(pl0::trace_line(step, at, i, m, where).c_str());
    steps = step;
  }
  unsigned long steps = 0;

 private:
  Console& out_;
};

// Whether two paths name one entry of one folder: the same last name in
// the same folder, however each path spells the folder. The entry need not
// exist yet.
bool same_name(const std::string& a, const std::string& b) {
  auto split = [](const std::string& path, std::string& folder, std::string& name) {
    std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  };
  std::string folder_a, name_a, folder_b, name_b;
  split(a, folder_a, name_a);
  split(b, folder_b, name_b);
  struct stat fa {
  }, fb{};
  return !name_a.empty() && name_a == name_b && ::stat(folder_a.c_str(), &fa) == 0 &&
         ::stat(folder_b.c_str(), &fb) == 0 && fa.st_dev == fb.st_dev && fa.st_ino == fb.st_ino;
}

// The path that path leads to through symbolic links, as far as they go,
// also to an entry that does not exist; path itself when it is no link.
std::string link_target(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {  // the kernel's limit
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buf[PATH_MAX];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) break;
    std::string to(buf, static_cast<std::size_t>(n));
    std::size_t slash = path.find_last_of('/');
    if (to[0] == '/' || slash == std::string::npos) {
      path = to;
    } else {
      path.resize(slash + 1);
      path += to;
    }
  }
  return path;
}

// Whether writing to output would write over the file at target, or the
// file that target will be. The listing is put in place by a rename, so a
// link of that name is replaced and only the name itself counts
// (follow_output false); the trace file is written through its name.
bool overwrites(const std::string& output, const std::string& target, bool follow_output) {
  if (same_name(output, target)) return true;
  // A link that names target, also one that dangles because target is not
  // there yet.
  if (follow_output && same_name(link_target(output), target)) return true;
  struct stat out {
  }, src{};
  int got = follow_output ? ::stat(output.c_str(), &out) : ::lstat(output.c_str(), &out);
  return got == 0 && ::stat(target.c_str(), &src) == 0 && out.st_dev == src.st_dev &&
         out.st_ino == src.st_ino;
}

// The long options without a short one.
enum : int { COLOR = 256, FINAL, MAX_OUTPUT, ENGINE, ALL_ERRORS, FORMAT };

// Reads the options into o: STATUS_OK, or the status of a usage error,
// told on standard error; cl.done() after --help or --version.
int parse(pl0::CommandLine& cl, Options& o) {
  static const option longs[] = {
      {"quiet", no_argument, nullptr, 'q'},
      {"trace", optional_argument, nullptr, 'T'},
      {"max-steps", required_argument, nullptr, 's'},
      {"listing", required_argument, nullptr, 'l'},
      {"no-listing", no_argument, nullptr, 'n'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {"color", optional_argument, nullptr, COLOR},
      {"final", no_argument, nullptr, FINAL},
      {"max-output", required_argument, nullptr, MAX_OUTPUT},
      {"engine", required_argument, nullptr, ENGINE},
      {"all-errors", no_argument, nullptr, ALL_ERRORS},
      {"format", no_argument, nullptr, FORMAT},
      {nullptr, 0, nullptr, 0},
  };
  for (int c; (c = cl.next(":qts:l:nhVw", longs)) != -1;) {
    int status = pl0::STATUS_OK;
    switch (c) {
      case 'q': o.quiet = true; break;
      case 'w': o.warnings = false; break;
      case COLOR: {
        std::string when = optarg != nullptr ? optarg : "always";
        if (when == "auto") {
          o.colour = Colour::automatic;
        } else if (when == "always") {
          o.colour = Colour::always;
        } else if (when == "never") {
          o.colour = Colour::never;
        } else {
          status = cl.usage_error("--color: '" + when + "' is not auto, always or never");
        }
        break;
      }
      case 't':  // -t takes no argument: a word after it is FILE
        o.trace = true;
        o.trace_file.clear();
        break;
      case 'T':
        o.trace = true;
        if (optarg != nullptr && *optarg == '\0') {
          status = cl.usage_error("--trace: the FILE is empty");
        } else {
          o.trace_file = optarg != nullptr ? optarg : "";
        }
        break;
      case 's': status = cl.number("--max-steps", ULONG_MAX, o.max_steps); break;
      case 'l':
        o.listing = optarg;
        o.listing_given = true;
        break;
      case 'n': o.no_listing = true; break;
      case FINAL: o.final = true; break;
      case ALL_ERRORS: o.all_errors = true; break;
      case FORMAT: o.format = true; break;
      case MAX_OUTPUT: status = cl.number("--max-output", ULLONG_MAX, o.max_output); break;
      case ENGINE: {  // which loop runs the machine
        const std::string e = optarg != nullptr ? optarg : "";
        static const std::pair<const char*, pl0::Engine> names[] = {
            {"reference", pl0::Engine::reference},
            {"fast", pl0::Engine::fast},
            {"native", pl0::Engine::native}};
        bool known = false;
        for (const auto& [name, engine] : names) {
          if (e == name) {
            o.engine = engine;
            known = true;
          }
        }
        if (!known)
          status = cl.usage_error("--engine: '" + e + "' is not reference, fast or native");
        break;
      }
      default: status = cl.other(c); break;
    }
    if (status != pl0::STATUS_OK || cl.done()) return status;
  }
  if (cl.operands() == 0) return cl.usage_error("no FILE given");
  if (cl.operands() > 1)
    return cl.usage_error("extra operand '" + std::string(cl.operand(1)) + "'");
  if (o.listing.empty()) return cl.usage_error("--listing: the PATH is empty");
  if (o.no_listing && o.listing_given)
    return cl.usage_error("--no-listing and --listing ask for opposite things");
  o.file = cl.operand(0);
  o.from_stdin = o.file == "-";
  o.name = o.from_stdin ? "<stdin>" : o.file;
  // No output of the run may take the place of its source, nor the trace
  // that of the listing.
  if (!o.no_listing && !o.from_stdin && overwrites(o.listing, o.file, false))
    return cl.usage_error("--listing: '" + o.listing + "' is FILE itself");
  if (o.trace && !o.trace_file.empty()) {
    if (!o.from_stdin && overwrites(o.trace_file, o.file, true))
      return cl.usage_error("--trace: '" + o.trace_file + "' is FILE itself");
    if (!o.no_listing && overwrites(o.trace_file, o.listing, true))
      return cl.usage_error("--trace: '" + o.trace_file + "' is the listing");
  }
  return pl0::STATUS_OK;
}

// Everything after the options: the session on the run's thread, its
// messages on standard error, the trace, and pl0run's own statuses.
int session(const Options& o, pl0::Interrupt interrupt) {
  Pl0runPlatform platform(o, interrupt);
  pl0::FdSink err_sink(2, "pl0run", "standard error");
  Console err(err_sink, ::isatty(2) == 1, platform);
  int trace_fd = -1;
  if (o.trace && !o.trace_file.empty()) {
    trace_fd = ::open(o.trace_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // A FIFO without a reader waits in the open, until a reader comes or
    // a signal stops pl0run.
    if (trace_fd < 0 && errno == EINTR && *interrupt != 0) {
      return pl0::STATUS_SIGNAL_BASE + *interrupt;
    }
    if (trace_fd < 0) {
      std::fprintf(stderr, "pl0run: cannot open the trace file %s: %s\n", o.trace_file.c_str(),
                   std::strerror(errno));
      return pl0::STATUS_NO_FILE;
    }
  }
  pl0::FdSink trace_sink(trace_fd, "pl0run", o.trace_file);
  Console trace_file(trace_sink, false, platform);
  Console& trace_out = trace_fd >= 0 ? trace_file : err;

  // Colour on a terminal, unless NO_COLOR is set to anything.
  const char* no_color = std::getenv("NO_COLOR");
  bool colour = o.colour == Colour::always || (o.colour == Colour::automatic && ::isatty(2) == 1 &&
                                               (no_color == nullptr || no_color[0] == '\0'));
  Messages messages(err, o.name, colour, o.warnings, o.all_errors, platform.terminal());
  pl0::SessionOptions options;
  options.interrupt = interrupt;
  options.observer = &messages;
  options.step_budget = o.max_steps;
  options.engine = o.engine;
  options.values_only = o.quiet;
  options.listing = !o.no_listing;
  options.max_output = o.max_output;
  options.final_lines = o.final;
  std::unique_ptr<TraceWriter> tracer;
  if (o.trace) {
    tracer = std::make_unique<TraceWriter>(trace_out);
    options.tracer = tracer.get();
  }

  const pl0::SessionResult r = pl0::run_file(platform, o.file, options);
  messages.flush();                   // what a stop without a message of its own left held
  platform.terminal().end_line(err);  // before the last lines
  const pl0::RESULTWORDS words = pl0::words(r, {"--max-steps", "--max-output", "output"});
  auto own_line = [&](const std::string& text) {
    err.put("pl0run: ");
    err.put(text.data(), text.size());
  };
  if (r.status == pl0::STATUS_NO_FILE) {
    bool listing = std::strcmp(platform.failed(), "listing") == 0;
    const std::string& name = listing ? o.listing : o.name;
    own_line((listing ? "cannot open the listing " : "cannot open ") + name + ": " +
             std::strerror(platform.error()) + "\n");
  } else if (!words.limit.empty()) {
    own_line(o.name + ": " + words.limit + "\n");
  } else if (r.status == pl0::STATUS_MEMORY && r.stop.message.empty()) {
    own_line(o.name + ": error: out of memory\n");  // before the session could place it
  }
  if (r.ended == pl0::Ending::error_limit) own_line(pl0::limit_line(o.file, r.running));
  std::string summary = pl0::summary_line(r.errors, o.warnings ? r.warnings : 0);
  err.put(summary.data(), summary.size());
  int trace_status = trace_fd >= 0 ? trace_file.flush_quietly() : 0;
  if (trace_fd >= 0) ::close(trace_fd);
  int err_status = err.flush_quietly();
  if (r.reported == pl0::STATUS_OK && (trace_status != 0 || err_status != 0)) {
    return pl0::STATUS_OUTPUT;
  }
  return r.reported;
}

// --format: the program laid out (layout/layout.h) on standard output, or
// why it is left as it is on standard error with status 4.
int format(const Options& o) {
  std::string source;
  FILE* in = o.from_stdin ? stdin : std::fopen(o.file.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "pl0run: cannot open %s: %s\n", o.name.c_str(), std::strerror(errno));
    return pl0::STATUS_NO_FILE;
  }
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) source.append(buf, n);
  bool failed = std::ferror(in) != 0;
  int error = errno;
  if (in != stdin) std::fclose(in);
  if (failed) {
    std::fprintf(stderr, "pl0run: cannot read %s: %s\n", o.name.c_str(), std::strerror(error));
    return pl0::STATUS_INCOMPLETE;
  }
  const pl0::LAYOUT l = pl0::layout(source);
  if (!l.refusal.empty()) {
    std::string at = l.line > 0 ? ":" + std::to_string(l.line) : "";
    std::fprintf(stderr, "pl0run: %s%s: cannot format: %s\n", o.name.c_str(), at.c_str(),
                 l.refusal.c_str());
    return pl0::STATUS_COMPILE_ERRORS;
  }
  if (std::fwrite(l.text.data(), 1, l.text.size(), stdout) != l.text.size() ||
      std::fflush(stdout) != 0) {
    return pl0::STATUS_OUTPUT;
  }
  return pl0::STATUS_OK;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  pl0::CommandLine cl("pl0run", pl0::PL0RUN_USAGE, PL0_VERSION, argc, argv);
  int status = parse(cl, o);
  if (status != pl0::STATUS_OK || cl.done()) {
    return std::fflush(stdout) == 0 ? status : pl0::STATUS_OUTPUT;
  }
  if (o.format) return format(o);
  // Every message of pl0run's own goes to standard error.
  return pl0::run_in_process([&o](pl0::Interrupt interrupt) { return session(o, interrupt); },
                             pl0::NOROOM{2, "pl0run: out of memory\n"});
}
