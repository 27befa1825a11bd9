// web/node_launch.js: the process around pl0 in its WebAssembly form for
// node (build/web/pl0.js, which starts with this file). Node runs the
// program's module on the thread it starts on, which can take no signal
// while the module runs and whose stack is what the shell's limit leaves
// it. So the file runs twice: on node's main thread as the launcher, which
// only takes the signals and the exit status, and on a worker thread with a
// stack of its own, whatever the shell's limit (as the native run's thread
// has), where the module runs pl0's own main. Both share the module's
// memory: a signal sets the cell the machine polls (pl0_interrupt_cell in
// driver/process.cpp) as the native handler does.
//
// Written for the optimizer of Debian's Emscripten: functions and var, no
// destructuring.
(function () {
  var threads = require('worker_threads');
  var fs = require('fs');
  var os = require('os');

  // Several times the stack the compiler takes at its nesting limit, and
  // the exit status of a lack of memory.
  var STACK_MB = 16;
  var STATUS_MEMORY = 71;
  var STATUS_SIGNAL_BASE = 128;
  // The signals that stop a run with its output written.
  var STOP_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT'];
  // Flags as Emscripten's C library has them.
  var O_NONBLOCK = 2048;

  if (threads.isMainThread) {
    launch();
  } else {
    Module.instantiateWasm = function (imports, instantiated) {
      threads.parentPort.once('message', function (m) {
        instantiated(new WebAssembly.Instance(m.module, imports), m.module);
      });
      return {};
    };
    Module.onRuntimeInitialized = prepareRun;
  }

  // Everything the launcher writes goes straight to the descriptor: node's
  // stream for a pipe would make the pipe non-blocking for the program too.
  function say(fd, text) {
    try {
      fs.writeSync(fd, text);
    } catch (e) {
      // nowhere to say it
    }
  }

  function launch() {
    var heap = null; // the module's memory, as 32-bit cells
    var interrupt = -1; // the index of the signal's cell in heap
    var held = -1; // the index of the cell set while signals are held
    var pending = 0; // a signal that came before the cells were known
    var ending = false;
    var worker;

    function exitWith(status) {
      if (ending) return;
      ending = true;
      (function whenFree() {
        // A file of the run's own making stands beside the listing: it is
        // renamed or removed within moments.
        if (held >= 0 && Atomics.load(heap, held) !== 0) {
          setTimeout(whenFree, 1);
          return;
        }
        process.exit(status);
      })();
    }

    function onSignal(sig) {
      if (heap === null) {
        if (pending !== 0) exitWith(STATUS_SIGNAL_BASE + sig);
        pending = sig;
        return;
      }
      // Asked twice: the run may be stuck in a write, so end at once.
      if (Atomics.load(heap, interrupt) !== 0) exitWith(STATUS_SIGNAL_BASE + sig);
      Atomics.store(heap, interrupt, sig);
      Atomics.notify(heap, interrupt);
    }

    // A lack of memory anywhere around the module (its memory, the worker's
    // heap, its thread's stack) ends as a lack of memory inside it does.
    function outOfMemory(e) {
      var text = String(e && (e.code || '') + ' ' + (e.message || e));
      return /ERR_WORKER_OUT_OF_MEMORY|ERR_WORKER_INIT_FAILED|out of memory|could not allocate|allocation failed|Cannot allocate/i.test(text);
    }

    function failed(e) {
      if (outOfMemory(e)) {
        say(1, 'out of memory\n');
        exitWith(STATUS_MEMORY);
      } else {
        say(2, 'pl0: ' + (e && e.stack ? e.stack : String(e)) + '\n');
        exitWith(1);
      }
    }

    STOP_SIGNALS.forEach(function (name) {
      process.on(name, function () { onSignal(os.constants.signals[name]); });
    });
    // A file-size limit shows up as EFBIG, as in the native programs.
    process.on('SIGXFSZ', function () {});

    try {
      worker = new threads.Worker(__filename, {
        argv: process.argv.slice(2),
        stdout: true,
        stderr: true,
        resourceLimits: { stackSizeMb: STACK_MB },
      });
    } catch (e) {
      failed(e);
      return;
    }
    worker.on('message', function (m) {
      heap = new Int32Array(m.memory);
      interrupt = m.interrupt >> 2;
      held = m.held >> 2;
      if (pending !== 0) {
        var sig = pending;
        pending = 0;
        onSignal(sig);
      }
    });
    worker.on('error', failed);
    worker.on('exit', function (code) { exitWith(code); });
    // The module itself runs on the worker: here it has no memory and is
    // never instantiated, only compiled while the worker starts, and sent.
    Module.wasmMemory = { buffer: new ArrayBuffer(0) };
    Module.instantiateWasm = function () {
      WebAssembly.compile(getBinary(wasmBinaryFile)).then(function (module) {
        worker.postMessage({ module: module });
      }, failed);
      return {};
    };
  }

  // On the worker, before pl0's main: the standard descriptors as the
  // native programs find them, then the cells to the launcher.
  function prepareRun() {
    var tty = require('tty');
    for (var fd = 0; fd <= 2; fd++) {
      // Emscripten takes every standard descriptor for a terminal; the
      // console writes a terminal line by line and a file in large writes.
      if (FS.streams[fd]) FS.streams[fd].tty = tty.isatty(fd);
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
      } else if (st.isFIFO() || require('tty').isatty(fd)) {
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
