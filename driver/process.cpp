#include "driver/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

#include "base/limits.h"
#include "base/status.h"

namespace pl0 {

namespace {

// The one piece of process-wide state: the signal that asked the run to
// stop, set by the handler and polled by the machine.
volatile std::sig_atomic_t interrupted = 0;

// Signals that stop a run with its output written: Ctrl-C, kill, a closed
// terminal and Ctrl-\.
constexpr int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void on_signal(int sig) {
  if (interrupted != 0) _exit(STATUS_SIGNAL_BASE + sig);  // asked twice
  interrupted = sig;
}

// A descriptor of 0, 1 or 2 that is closed at start is opened on /dev/null
// the wrong way round (standard input for writing, the others for reading),
// so that no file of the run lands on it and every use of it still fails as
// on a closed descriptor.
void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got < 0) got = open("/", O_RDONLY | O_DIRECTORY);  // no /dev: a folder fails both ways
    if (got >= 0 && got != fd) {                           // the lowest free number is fd itself
      dup2(got, fd);
      close(got);
    }
  }
}

void install_handlers(sigset_t& stop_set) {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a blocked read returns and sees the flag
  sigemptyset(&stop_set);
  for (int sig : STOP_SIGNALS) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&stop_set, sig);
  }
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as EPIPE
  std::signal(SIGXFSZ, SIG_IGN);  // a file-size limit shows up as EFBIG
}

struct Job {
  const std::function<int(Interrupt)>* body;
  sigset_t mask;  // the thread's signal mask while it runs
  int status = 0;
};

extern "C" void* run_job(void* arg) {
  Job& job = *static_cast<Job*>(arg);
  pthread_sigmask(SIG_SETMASK, &job.mask, nullptr);
  job.status = (*job.body)(&interrupted);
  return nullptr;
}

}  // namespace

#ifdef __EMSCRIPTEN__
// The WebAssembly build for node has neither threads nor signals of its
// own: its launcher (web/node_launch.js) takes the signals on node's main
// thread and runs the program on a worker thread with a stack of its own,
// in a memory both threads share. It finds the cell here, sets it as the
// handler does and wakes a read that waits on it.
extern "C" EMSCRIPTEN_KEEPALIVE volatile std::sig_atomic_t* pl0_interrupt_cell() {
  return &interrupted;
}
#endif

int run_in_process(const std::function<int(Interrupt)>& body, NOROOM no_room) {
#ifdef __EMSCRIPTEN__
  return body(&interrupted);  // on the launcher's worker thread, see above
#endif
  hold_standard_descriptors();
  sigset_t stop_set;
  install_handlers(stop_set);
  // The signals go to the run's thread alone, so that they interrupt the
  // reads it blocks in (Ctrl-C at the prompt); main only waits.
  Job job;
  job.body = &body;
  pthread_sigmask(SIG_BLOCK, &stop_set, &job.mask);
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0 &&
                 pthread_attr_setstacksize(&attr, RUN_STACK_SIZE) == 0 &&
                 pthread_create(&thread, &attr, run_job, &job) == 0;
  if (!started) {  // no room for the stack
    ssize_t ignored = write(no_room.fd, no_room.message, std::strlen(no_room.message));
    (void)ignored;
    return STATUS_MEMORY;
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return job.status;
}

}  // namespace pl0
