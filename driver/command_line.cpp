/*
 * Wraps getopt_long, whose globals optind, optopt and optarg carry the state from next to other
 * and number, so each option must be dealt with before the next is read.
 */
#include "driver/command_line.h"

#include <cstdio>

namespace pl0 {

int CommandLine::next(const char* shorts, const option* longs) {
  opterr = 0;  // the messages of other() name the program and the option
  return getopt_long(argc_, argv_, shorts, longs, nullptr);
}

int CommandLine::usage_error(const std::string& why) const {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_, why.c_str(),
               program_);
  return STATUS_USAGE;
}

int CommandLine::other(int c) {
  switch (c) {
    case 'h':
      std::fputs(usage_, stdout);
      done_ = true;
      return STATUS_OK;
    case 'V':
      std::printf("%s %s\n", program_, version_);
      done_ = true;
      return STATUS_OK;
    case ':':
      // An argument is missing only when the option ends the command line, so optind has just
      // passed its word.
      return usage_error("option '" + std::string(argv_[optind - 1]) + "' needs an argument");
    default:
      if (std::strncmp(argv_[optind - 1], "--", 2) == 0) {
        return usage_error("unknown option, or an argument it does not take: '" +
                           std::string(argv_[optind - 1]) + "'");
      }
      // optopt holds the one refused letter, which in a cluster such as -qx is not the whole word.
      return usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
  }
}

}  // namespace pl0
