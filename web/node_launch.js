// web/node_launch.js: build/web/pl0.js, the process around pl0 in its
// WebAssembly form for node. Node runs a module on the thread it starts on,
// which can take no signal while the module runs and whose stack is what
// the shell's limit leaves it. So this launcher, on node's main thread,
// only takes the signals and the exit status, and runs pl0's own main on a
// worker thread with a stack of its own, whatever the shell's limit (as the
// native run's thread has): build/web/pl0_run.js, which starts with
// web/node_worker.js. The worker is started first of all, since a thread of
// node takes longer to start than anything else here; its module is
// compiled here meanwhile and sent to it. Both share the module's memory: a
// signal sets the cell the machine polls (pl0_interrupt_cell in
// driver/process.cpp) as the native handler does.
(function () {
  var threads = require('worker_threads');
  var fs = require('fs');
  var os = require('os');
  var path = require('path');

  // Required rather than run, by web/build.sh: the code cache is made.
  if (require.main !== module) {
    module.exports = { makeCache: makeCache };
    return;
  }

  // Several times the stack the compiler takes at its nesting limit, and
  // the exit status of a lack of memory.
  var STACK_MB = 16;
  var STATUS_MEMORY = 71;
  var STATUS_SIGNAL_BASE = 128;
  // The signals that stop a run with its output written.
  var STOP_SIGNALS = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT'];

  // The runtime's file as a function of the names node gives a file of
  // its own.
  function wrapped(source) {
    return '(function (exports, require, module, __filename, __dirname) {' + source + '\n})';
  }
  // The code cache beside the runtime: V8's compilation of its outer code,
  // made by web/build.sh (makeCache), which spares the worker's parsing it
  // again on every run. V8 refuses a cache of another version or of other
  // flags, and the runtime is then compiled as any file is.
  function cacheOf(dir) {
    return path.join(dir, 'pl0_run.cache');
  }
  function makeCache() {
    var vm = require('vm');
    var file = path.join(__dirname, 'pl0_run.js');
    var script = new vm.Script(wrapped(fs.readFileSync(file, 'utf8')), { filename: file });
    fs.writeFileSync(cacheOf(__dirname), script.createCachedData());
  }
  // The worker's source: startRuntime with what it calls, from their text.
  function workerSource() {
    return ['var path = require("path");', wrapped, cacheOf, startRuntime,
            'startRuntime(require, require("worker_threads").workerData);'].join('\n');
  }
  // On the worker: build/web/pl0_run.js from dir, run as node runs a file.
  function startRuntime(require, dir) {
    var fs = require('fs');
    var vm = require('vm');
    var file = path.join(dir, 'pl0_run.js');
    var cached;
    try {
      cached = fs.readFileSync(cacheOf(dir));
    } catch (e) {
      // no cache: compiled afresh
    }
    var script = new vm.Script(wrapped(fs.readFileSync(file, 'utf8')), { filename: file, cachedData: cached });
    var module = { exports: {} };
    script.runInThisContext()(module.exports, require, module, file, dir);
  }

  var heap = null; // the module's memory, as 32-bit cells
  var interrupt = -1; // the index of the signal's cell in heap
  var held = -1; // the index of the cell set while signals are held
  var pending = 0; // a signal that came before the cells were known
  var ending = false;
  var worker;

  // Everything the launcher writes goes straight to the descriptor: node's
  // stream for a pipe would make the pipe non-blocking for the program too.
  function say(fd, text) {
    try {
      fs.writeSync(fd, text);
    } catch (e) {
      // nowhere to say it
    }
  }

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
    worker = new threads.Worker(workerSource(), {
      eval: true,
      workerData: __dirname,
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

  // While the worker starts: its module, compiled, and which standard
  // descriptors are terminals (node's tty takes a millisecond or two to
  // load, here while the worker starts rather than on the worker).
  var tty = require('tty');
  var terminals = [0, 1, 2].map(function (fd) { return tty.isatty(fd); });
  var bytes;
  try {
    bytes = fs.readFileSync(path.join(__dirname, 'pl0_run.wasm'));
  } catch (e) {
    failed(e);
    return;
  }
  WebAssembly.compile(bytes).then(function (module) {
    worker.postMessage({ module: module, terminals: terminals });
  }, failed);
})();
