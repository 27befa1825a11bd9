// Every message between the page and its worker: the page's commands and
// the worker's reports, each type with its fields. Both sides make their
// messages with these functions and tell them apart by these types; nothing
// else is posted.
//
// In the reports, a phase is the name of one of the session's phases
// (PHASE_NAME of core.js) and a pause the name of one of its pauses
// (PAUSE_NAME); a diagnostic is { n, line, column, running, text }
// (diagnostics.js).

// The page's commands, by type.
export const COMMAND = Object.freeze({
  run: 'run',
  debug: 'debug',
  stop: 'stop',
  step: 'step',
  back: 'back',
  continue: 'continue',
  breakpoint: 'breakpoint',
  lineBreakpoint: 'lineBreakpoint',
});

// The worker's reports, by type.
export const REPORT = Object.freeze({
  compiled: 'compiled',
  output: 'output',
  done: 'done',
  progress: 'progress',
  state: 'state',
  error: 'error',
});

// What run and debug hand over: the name typed at the prompt, the source,
// and the breakpoints on instructions (indices) and on source lines.
const program = (type, { name, source, breakpoints, lineBreakpoints }) => (
  { type, name, source, breakpoints, lineBreakpoints });

export const command = Object.freeze({
  // Compile the program and run it whole: compiled, output now and then,
  // and done.
  run: (p) => program(COMMAND.run, p),
  // Compile the program and, when it compiled, take the machine's first
  // step: compiled.
  debug: (p) => program(COMMAND.debug, p),
  // End the whole run or the continue going on: done, or state. The worker
  // takes it at once, not after the commands before it.
  stop: () => ({ type: COMMAND.stop }),
  // One instruction: state.
  step: () => ({ type: COMMAND.step }),
  // Back to the state before the last step: state.
  back: () => ({ type: COMMAND.back }),
  // Step to the next breakpoint or the end: progress now and then, state.
  continue: () => ({ type: COMMAND.continue }),
  // A breakpoint on instruction index, or on a source line, on or off: no
  // report.
  breakpoint: (index, on) => ({ type: COMMAND.breakpoint, index, on }),
  lineBreakpoint: (line, on) => ({ type: COMMAND.lineBreakpoint, line, on }),
});

// What the transcript gained since the last report: text after what the
// page has, or with reset the whole transcript in place of it (a step back
// took some away).
export const output = (text, reset = false) => ({ text, reset });

// The machine as a report shows it: the session's phase and exit status,
// the registers, the stack's cells from 0 up to the top shown, the states
// kept for stepping back and the steps done.
export const machine = ({ phase, status, p, b, t, stack, history, steps }) => (
  { phase, status, p, b, t, stack, history, steps });

export const report = Object.freeze({
  // The answer to run and debug (command names which): TAB.SYM, the code
  // as { f, l, a, line, column }, the transcript, and the session's phase,
  // status and diagnostics; machine is the machine after its first step
  // when debug started it, otherwise null.
  compiled: ({ command, tabsym, code, output, phase, status, diagnostics, machine }) => (
    { type: REPORT.compiled, command, tabsym, code, output, phase, status, diagnostics, machine }),
  // More of a whole run's transcript; dropped bytes of it were left out
  // before this output's text.
  output: (output, dropped) => ({ type: REPORT.output, output, dropped }),
  // A whole run is over: its phase, status and diagnostics; stopped when a
  // stop ended it.
  done: ({ phase, status, diagnostics, stopped }) => ({ type: REPORT.done, phase, status, diagnostics, stopped }),
  // A continue goes on: the steps done so far.
  progress: (steps) => ({ type: REPORT.progress, steps }),
  // The machine after a step, a back or a continue, with the transcript and
  // the diagnostics; pause is why a continue ended, null after a step or a
  // back; stopped when a stop ended the continue.
  state: ({ machine, output, diagnostics, pause, stopped }) => (
    { type: REPORT.state, machine, output, diagnostics, pause, stopped }),
  // The worker failed at a command.
  error: (message) => ({ type: REPORT.error, message }),
});
