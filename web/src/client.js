// The page's side of the worker (worker.js): it posts the commands of
// protocol.js and hands each report to onReport. A stop that the worker does
// not answer within STOP_MS ends it: a new worker takes its place and
// whenReplaced runs. Each worker after the first is told of to
// onNewWorker.
import { command } from './protocol.js';

const STOP_MS = 2000;

export function createClient(state, onReport, { onNewWorker = () => {} } = {}) {
  function start() {
    const first = !state.worker;
    state.worker = new Worker('worker.js');
    state.worker.onmessage = (e) => onReport(e.data);
    if (!first) onNewWorker();
  }
  start();
  return {
    post(message) { state.worker.postMessage(message); },
    stop(whenReplaced) {
      state.worker.postMessage(command.stop());
      state.stopTimer = setTimeout(() => {
        state.worker.terminate();
        start();
        whenReplaced();
      }, STOP_MS);
    },
    // The worker answered: no new one is needed.
    answered() { clearTimeout(state.stopTimer); },
    // The worker failed: a new one takes its place.
    restart() {
      clearTimeout(state.stopTimer);
      state.worker.terminate();
      start();
    },
  };
}
