// The page's words for how a session ended, with the exit status pl0run
// gives (the worker's reported status): 4 compile errors, 5 an error while
// running, 124 the step limit, and pl0's own fatal statuses.

// How many compile errors the diagnostics hold: numbered, not while running.
const compileErrors = (diagnostics) => diagnostics.filter((d) => d.n > 0 && !d.running).length;
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// The words before "exit status N" for status after diagnostics; limit
// is the step limit a whole run had.
function words(status, diagnostics, limit) {
  switch (status) {
    case 0: return '';
    case 4: return `${plural(compileErrors(diagnostics), 'compile error')}, not run`;
    case 5: return 'run-time error';
    case 124: return `step limit: stopped after ${limit} ${limit === 1 ? 'step' : 'steps'}`;
    case 1: {
      const stop = diagnostics.find((d) => d.n === 0);
      return stop ? `stopped: ${stop.text}` : 'stopped';
    }
    case 2: return 'the source ended too early';
    case 71: return 'out of memory';
    default: return '';
  }
}

// "exit status N", after the words for it when there are any.
export function statusText(status, diagnostics = [], limit = 0) {
  const w = words(status, diagnostics, limit);
  return w ? `${w}; exit status ${status}` : `exit status ${status}`;
}

// Why the machine stands where it ends: the last error or stop while
// running, or the main program's return, with the status.
export function endText(status, diagnostics = [], limit = 0) {
  const last = [...diagnostics].reverse().find((d) => d.running);
  const why = last ? `${last.n ? `error ${last.n}` : 'error'}: ${last.text}`
    : status === 124 ? `the step limit of ${limit} steps` : 'the main program returned';
  return `The run is over: ${why} (${statusText(status, diagnostics, limit)}).`;
}
