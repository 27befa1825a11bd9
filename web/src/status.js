// The page's words for how a session ended: the library words it (a
// result of protocol.js), the page adds the exit status pl0run would give.

// "exit status N", after the library's words for it when there are any.
export function statusText(result) {
  return result.words ? `${result.words}; exit status ${result.reported}` : `exit status ${result.reported}`;
}

// Why the machine stands where it ends: the last error or stop while
// running, or else the library's words, with the status.
export function endText(result, diagnostics = []) {
  const last = [...diagnostics].reverse().find((d) => d.running);
  const why = last ? `${last.n ? `error ${last.n}` : 'error'}: ${last.text}` : result.end;
  return `The run is over: ${why} (${statusText(result)}).`;
}
