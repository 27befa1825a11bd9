// Everything the page knows between two events, in one object: what the
// console holds, what the worker is doing, the code and the machine last
// shown. main.js makes it; each part of the page reads and writes its own
// fields.
export function pageState() {
  return {
    console: {
      text: '', // the program's own bytes, as decoded text
      cut: 0, // characters dropped from the front of a long run
      typedName: '', // the name shown typed at the prompt
      note: '', // said by the page after the transcript, not by the program
      stored: [], // the code index of the sto of each value stored, in order
      renderPending: false, // a render waits for the next frame
    },
    diagnosticsShown: '', // the list of diagnostics shown, as JSON
    allErrors: false, // every error on its own, none folded into its slip's first
    promptHidden: false, // the console leaves out pl0's prompt line
    namedValues: false, // the console names the variable of each value stored
    worker: null,
    running: false, // a whole run or a continue goes on
    debugging: false, // the machine is being stepped
    stopTimer: 0, // replaces the worker should a stop go unanswered
    pendingName: '', // the name sent with the last run or debug
    pendingSource: '', // the source sent with it
    sourceLines: [], // the lines of the source the code was compiled from
    code: [], // the compiled code: { f, l, a, line, column }
    blocks: [], // the blocks the compiler made (compilation.js)
    table: [], // the identifier table the compilation left
    sharedHash: '', // the address's fragment last loaded or shared
    stepLimit: 0, // the most instructions a whole run executes
    codeShown: null, // the code the listing shows
    machine: null, // the machine shown, or null
    instrBreaks: new Set(), // instruction indices with a breakpoint
  };
}
