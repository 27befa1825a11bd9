// web/node_worker.js: the start of build/web/pl0_run.js, pl0 in its
// WebAssembly form for node, which the launcher (web/node_launch.js, which
// is build/web/pl0.js) runs on a worker thread with a stack of its own. The
// launcher compiles the module (build/web/pl0_run.wasm) while this thread
// starts, and sends it with what it found of the standard descriptors; the
// module is instantiated here on memory shared with the launcher, which
// writes a signal into the cell the machine polls (pl0_interrupt_cell in
// driver/process.cpp), as the native handler does.
//
// Written for the optimizer of Debian's Emscripten: functions and var, no
// destructuring.

// Node makes its crypto and performance objects on a worker the first time
// anyone looks at them, which takes milliseconds of the run's start; the
// runtime looks at both as it starts, and takes random bytes only for the
// names of temporary files (in pl0's TAB.SYM), so here they come from the
// kernel, and the clock from process.hrtime, which the runtime uses anyway.
var crypto = (function () {
  var pool = new Uint8Array(256);
  var used = pool.length;
  return {
    getRandomValues: function (bytes) {
      for (var i = 0; i < bytes.length; i++) {
        if (used === pool.length) {
          var fs = require('fs');
          var fd = fs.openSync('/dev/urandom', 'r');
          try {
            fs.readSync(fd, pool, 0, pool.length, null);
          } finally {
            fs.closeSync(fd);
          }
          used = 0;
        }
        bytes[i] = pool[used++];
      }
      return bytes;
    },
  };
})();
var performance = {
  now: function () {
    var t = process.hrtime();
    return t[0] * 1e3 + t[1] / 1e6;
  },
};

(function () {
  var threads = require('worker_threads');
  var fs = require('fs');

  // Flags as Emscripten's C library has them.
  var O_NONBLOCK = 2048;

  var terminals = [false, false, false]; // which standard descriptors are terminals

  Module.instantiateWasm = function (imports, instantiated) {
    threads.parentPort.once('message', function (m) {
      terminals = m.terminals;
      instantiated(new WebAssembly.Instance(m.module, imports), m.module);
    });
    return {};
  };
  Module.onRuntimeInitialized = prepareRun;

  // On the worker, before pl0's main: the standard descriptors as the
  // native programs find them, then the cells to the launcher.
  function prepareRun() {
    for (var fd = 0; fd <= 2; fd++) {
      // Emscripten takes every standard descriptor for a terminal; the
      // console writes a terminal line by line and a file in large writes.
      if (FS.streams[fd]) FS.streams[fd].tty = terminals[fd];
    }
    // A FIFO or a device is opened without waiting, as in the native
    // programs: a FIFO that no one reads is a listing that cannot be opened.
    var flagsForNode = NODEFS.flagsForNode;
    NODEFS.flagsForNode = function (flags) {
      return flagsForNode(flags) | (flags & O_NONBLOCK ? fs.constants.O_NONBLOCK : 0);
    };
    // Emscripten reads and writes every file it opens at a position of its
    // own; a FIFO or a device has none.
    var open = FS.open;
    FS.open = function () {
      var stream = open.apply(this, arguments);
      if (stream.nfd !== undefined && !fs.fstatSync(stream.nfd).isFile()) stream.seekable = false;
      return stream;
    };
    waitable(0, fs.constants.O_RDONLY);
    if (!closedOutput()) waitable(1, fs.constants.O_WRONLY);
    threads.parentPort.postMessage({
      memory: wasmMemory.buffer,
      interrupt: Module._pl0_interrupt_cell(),
      held: Module._pl0_signals_held_cell(),
    });
  }

  // A read of standard input, or a write of standard output, to a pipe, a
  // FIFO, a terminal or a socket can wait where no signal ends it, and node
  // cannot end a process while one of its threads waits there. So each is
  // made one that never waits: opened anew without waiting; a socket,
  // which cannot be opened anew, is handed to node, which makes the
  // descriptor itself non-blocking. The module waits itself instead
  // (driver/posix_platform.cpp), where the launcher wakes it or ends it.
  var sockets = []; // kept for as long as the run lives: each holds its descriptor
  function waitable(fd, mode) {
    try {
      var st = fs.fstatSync(fd);
      var c = fs.constants;
      if (st.isSocket()) {
        var s = new (require('net').Socket)({ fd: fd, readable: mode === c.O_RDONLY, writable: mode !== c.O_RDONLY,
                                              pauseOnCreate: true });
        s.unref();
        sockets.push(s);
      } else if (st.isFIFO() || terminals[fd]) {
        FS.streams[fd].nfd = fs.openSync('/proc/self/fd/' + fd, mode | c.O_NONBLOCK | c.O_NOCTTY);
      }
    } catch (e) {
      // no /proc: it waits as it is
    }
  }

  // Node opens /dev/null for reading and writing on a standard descriptor
  // that is closed at start, just as a caller may open it for standard
  // output, where it is written as any /dev/null is. Only the launcher
  // build/web/pl0 (web/pl0_launch.sh), which looks before node starts, can
  // tell that standard output was closed; it then sets PL0_STDOUT_CLOSED.
  // Standard output closed is a console that cannot be written (status 3),
  // as in the native programs, which open /dev/null the wrong way round for
  // it. Run as node pl0.js, a closed standard output is /dev/null.
  function closedOutput() {
    var told = process.env.PL0_STDOUT_CLOSED === '1';
    delete process.env.PL0_STDOUT_CLOSED;
    if (!told) return false;
    try {
      var flags = /flags:\s*([0-7]+)/.exec(fs.readFileSync('/proc/self/fdinfo/1', 'latin1'));
      var st = fs.fstatSync(1);
      var nul = fs.statSync('/dev/null');
      var c = fs.constants;
      if (flags && (parseInt(flags[1], 8) & 3) === c.O_RDWR && st.isCharacterDevice() &&
          st.rdev === nul.rdev) {
        FS.streams[1].nfd = fs.openSync('/dev/null', c.O_RDONLY);
        return true;
      }
    } catch (e) {
      // no /proc: it stays as node made it
    }
    return false;
  }
})();
