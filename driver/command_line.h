// driver/command_line.h: what pl0run and pl0check share in reading their
// options with getopt_long: whole numbers in a range, the usage error with
// its "Try --help", and the answers to --help and --version. A usage error
// is told on standard error and answered with STATUS_USAGE, as every
// failure is answered with its status (base/status.h).
#pragma once
#include <getopt.h>

#include <charconv>
#include <cstring>
#include <string>

#include "base/status.h"

namespace pl0 {

class CommandLine {
 public:
  // program names the program in its messages; usage is what --help
  // prints, version what --version prints after the program's name.
  CommandLine(const char* program, const char* usage, const char* version, int argc, char** argv)
      : program_(program), usage_(usage), version_(version), argc_(argc), argv_(argv) {}

  // The next option as getopt_long gives it, -1 after the last; shorts
  // starts with ':', so that a missing argument comes as ':'.
  int next(const char* shorts, const option* longs);
  // "PROGRAM: why" and where to read more, on standard error: STATUS_USAGE.
  int usage_error(const std::string& why) const;
  // Reads the option's argument as a whole number from 1 to max into out:
  // STATUS_OK, or the usage error that names option.
  template <class Number>
  int number(const char* option, Number max, Number& out) const;
  // Every option that a program does not read itself: -h and -V, answered
  // on standard output (STATUS_OK, and done() is then true), an argument
  // missing, an option not known.
  int other(int c);
  // --help or --version was answered: nothing is left to do.
  bool done() const { return done_; }

  // The operands after the options.
  int operands() const { return argc_ - optind; }
  char* operand(int k) const { return argv_[optind + k]; }

 private:
  const char* program_;
  const char* usage_;
  const char* version_;
  int argc_;
  char** argv_;
  bool done_ = false;
};

template <class Number>
int CommandLine::number(const char* option, Number max, Number& out) const {
  const char* text = optarg != nullptr ? optarg : "";
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, out);
  if (ec == std::errc::result_out_of_range ||
      (ec == std::errc{} && ptr == end && (out == 0 || out > max))) {
    return usage_error(std::string(option) + ": '" + text + "' is out of range (1 to " +
                       std::to_string(max) + ")");
  }
  if (ec != std::errc{} || ptr != end) {
    return usage_error(std::string(option) + ": '" + text + "' is not a number");
  }
  return STATUS_OK;
}

}  // namespace pl0
