// Every message between the page and its worker: the page's commands and
// the worker's reports, each type with its fields. Both sides make their
// messages with these functions and tell them apart by these types; nothing
// else is posted.
//
// In the reports, a phase is the name of one of the session's phases
// (PHASE_NAME of core.js) and a pause the name of one of its pauses
// (PAUSE_NAME); a diagnostic is { n, line, column, running, text }
// (diagnostics.js); a result tells how the session stands (result below).
// The table, the blocks and the compiler's steps are as compilation.js
// reads them.

// The page's commands, by type.
export const COMMAND = Object.freeze({
  run: 'run',
  debug: 'debug',
  watch: 'watch',
  stop: 'stop',
  step: 'step',
  back: 'back',
  continue: 'continue',
  breakpoint: 'breakpoint',
  lineBreakpoint: 'lineBreakpoint',
  lsp: 'lsp',
});

// The worker's reports, by type.
export const REPORT = Object.freeze({
  compiled: 'compiled',
  output: 'output',
  done: 'done',
  progress: 'progress',
  state: 'state',
  error: 'error',
  lsp: 'lsp',
});

// What run, debug and watch hand over: the name typed at the prompt, the
// source, the breakpoints on instructions (indices) and on source lines,
// and the most steps a whole run takes (0 for no limit).
const program = (type, { name, source, breakpoints, lineBreakpoints, stepLimit = 0, naming = false }) => (
  { type, name, source, breakpoints, lineBreakpoints, stepLimit, naming });

export const command = Object.freeze({
  // Compile the program and run it whole: compiled, output now and then,
  // and done.
  run: (p) => program(COMMAND.run, p),
  // Compile the program and, when it compiled, take the machine's first
  // step: compiled.
  debug: (p) => program(COMMAND.debug, p),
  // Compile the program and report every step the compiler took: compiled
  // with its watch.
  watch: (p) => program(COMMAND.watch, p),
  // End the whole run or the continue going on: done, or state. The worker
  // takes it at once, not after the commands before it.
  stop: () => ({ type: COMMAND.stop }),
  // One instruction: state.
  step: () => ({ type: COMMAND.step }),
  // Back to the state before the last step: state.
  back: () => ({ type: COMMAND.back }),
  // Step to the next breakpoint or the end: progress after every slice of
  // steps, with the machine a few times a second; state at the end.
  continue: () => ({ type: COMMAND.continue }),
  // A breakpoint on instruction index, or on a source line, on or off: no
  // report.
  breakpoint: (index, on) => ({ type: COMMAND.breakpoint, index, on }),
  lineBreakpoint: (line, on) => ({ type: COMMAND.lineBreakpoint, line, on }),
  // One message of the editor's language client (a JSON text) for the
  // language server: lsp reports, as the server answers. The worker takes
  // it at once, between two slices of a run.
  lsp: (body) => ({ type: COMMAND.lsp, body }),
});

// What the transcript gained since the last report: text after what the
// page has, or with reset the whole transcript in place of it (a step back
// took some away), dropped the bytes of it the session no longer keeps
// before that text; and stored, the code indices of the sto of the values
// stored since (at, from index from of the run's stores on, which replace
// those the page has from there; count how many the run stored), or null.
export const output = (text, reset = false, stored = null, dropped = 0) => ({ text, reset, stored, dropped });

// How the session stands, as the library says it (driver/result.h): what
// ended it (a name of ENDING_NAME, 'going' while nothing has), the exit
// status as pl0 gives it, the status pl0run would report for it (4 compile
// errors, 5 a run-time error, 124 the step limit), the numbered errors of
// the compilation, the words the status line shows before "exit status
// N", and why the machine stands where the run ended when no error of the
// run tells it.
export const result = ({ ending, status, reported, compileErrors, words, end }) => (
  { ending, status, reported, compileErrors, words, end });

// The machine as a report shows it: the session's phase and result, the
// registers, the stack's cells from 0 up to the top shown and on to the
// last cell above it that holds an old value other than 0, the states kept
// for stepping back and the steps done.
export const machine = ({ phase, result, p, b, t, stack, history, steps }) => (
  { phase, result, p, b, t, stack, history, steps });

export const report = Object.freeze({
  // The answer to run, debug and watch (command names which): TAB.SYM, the
  // code as { f, l, a, line, column }, the identifier table, the blocks,
  // the transcript, and the session's phase, result and diagnostics;
  // machine is the machine after its first step when debug started it,
  // otherwise null; watch the compiler's steps for watch, otherwise null.
  compiled: ({ command, tabsym, code, table, blocks, output, phase, result, diagnostics, machine, watch }) => (
    { type: REPORT.compiled, command, tabsym, code, table, blocks, output, phase, result, diagnostics, machine, watch }),
  // More of a whole run's transcript; dropped bytes of it were left out
  // before this output's text.
  output: (output, dropped) => ({ type: REPORT.output, output, dropped }),
  // A whole run is over: its phase, result, diagnostics and the machine as
  // it ended; stopped when a stop ended it.
  done: ({ phase, result, diagnostics, machine, stopped }) => (
    { type: REPORT.done, phase, result, diagnostics, machine, stopped }),
  // A continue goes on: the steps done so far, and now and then the machine
  // as it stands (otherwise null).
  progress: (steps, machine = null) => ({ type: REPORT.progress, steps, machine }),
  // The machine after a step, a back or a continue, with the transcript and
  // the diagnostics; pause is why a continue ended, null after a step or a
  // back; stopped when a stop ended the continue.
  state: ({ machine, output, diagnostics, pause, stopped }) => (
    { type: REPORT.state, machine, output, diagnostics, pause, stopped }),
  // The worker failed at a command.
  error: (message) => ({ type: REPORT.error, message }),
  // One message of the language server for the editor's client (a JSON
  // text).
  lsp: (body) => ({ type: REPORT.lsp, body }),
});
