// driver/main.cpp: the only place that touches the real process: it wires a
// run to standard input, standard output, the files and the exit status.
#include <unistd.h>

#include <csignal>

#include "driver/limits.h"
#include "driver/posix_platform.h"
#include "driver/run.h"

namespace {

// The one piece of process-wide state: the signal that asked the run to
// stop, set by the handler and polled by the machine.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_signal(int sig) {
  if (interrupted != 0) _exit(pl0::STATUS_SIGNAL_BASE + sig);  // asked twice
  interrupted = sig;
}

void install_handlers() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked read returns and sees the flag
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE
}

}  // namespace

int main() {
  install_handlers();
  pl0::PosixPlatform platform(&interrupted);
  pl0::RunOptions options;
  options.interrupt = &interrupted;
  return pl0::run(platform, options);
}
