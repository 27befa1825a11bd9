// driver/main.cpp: pl0, the classic program: it ignores its arguments and
// runs one session on standard input, standard output, TAB.SYM and the
// source file, ending with the session's exit status. With pl0run's main,
// the only place that touches the real process.
#include "driver/posix_platform.h"
#include "driver/process.h"
#include "driver/run.h"

int main() {
  return pl0::run_in_process([](pl0::Interrupt interrupt) {
    pl0::PosixPlatform platform(interrupt);
    pl0::SessionOptions options;
    options.interrupt = interrupt;
    return pl0::run(platform, options).status;
  });
}
