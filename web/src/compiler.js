// The compiler at work, step by step: the steps the compiler's listener
// reported (compilation.js) replayed up to the one shown. Each step shows
// the symbol just read (marked in the editor), the identifier table as it
// grows (a procedure's address and size unknown until its code begins),
// each instruction as it is emitted, each forward jump as its target is
// filled in, and during a recovery the symbols the compiler
// skips to and those it has skipped. Next and Previous go one step; the
// other buttons run to the next instruction emitted, the next error, or the
// end, where the table and the code are those of TAB.SYM.
import { FCT, FCT_CODE, SPELLING, SYMBOL_NAME, UNKNOWN_MNEMONIC } from 'generated:core';
import { $ } from './dom.js';

const mnemonic = (f) => (FCT[f]?.mnemonic ?? UNKNOWN_MNEMONIC).trimEnd();
const spell = (sym) => SPELLING[sym] ?? '?';
const isJump = (f) => f === FCT_CODE.jmp || f === FCT_CODE.jpc;
const UNKNOWN = '?'; // what the compiler has not worked out yet

// The compilation as it stands after step pos (-1: before the first):
// the table by index, the code, the symbol read last, the recoveries (each
// { stop, skipped: [read steps], error, open }), the errors, and what the
// steps last touched.
export function replay(steps, pos) {
  const now = { table: [], code: [], read: null, recoveries: [], errors: [], touched: {} };
  let recovery = null;
  for (let k = 0; k <= pos && k < steps.length; k++) {
    const s = steps[k];
    const last = k === pos;
    switch (s.kind) {
      case 'read':
        if (recovery?.open && now.read) recovery.skipped.push(now.read);
        now.read = s;
        break;
      case 'entered': // a procedure's code and frame are not known yet
        now.table[s.index] = { ...s.entry, known: s.entry.kind !== 'procedure' };
        now.table.length = s.index + 1; // the entries above are out of scope
        if (last) now.touched.entry = s.index;
        break;
      case 'filled':
        if (s.index > 0) now.table[s.index] = { ...s.entry, known: true };
        if (last) now.touched.entry = s.index;
        break;
      case 'emitted':
        now.code[s.index] = { ...s.instruction, fixed: !isJump(s.instruction.f) || s.instruction.a !== 0, back: s.instruction.a !== 0 };
        if (last) now.touched.code = s.index;
        break;
      case 'fixed':
        now.code[s.index] = { ...s.instruction, fixed: true, fixedAt: k };
        if (last) now.touched.fixed = s.index;
        break;
      case 'recovering':
        recovery = { stop: s.stop, skipped: [], error: now.errors[now.errors.length - 1] ?? null, open: true, from: now.read };
        now.recoveries.push(recovery);
        break;
      case 'recovered':
        if (recovery) { recovery.open = false; recovery.at = now.read; }
        break;
      case 'error':
        now.errors.push(s);
        break;
      default:
        break;
    }
  }
  return now;
}

// What step s did, in words; diagnostics are { n, line, column, text }.
function narrate(s, now, diagnostics) {
  if (!s) return 'Before the first symbol: press Next to read it.';
  switch (s.kind) {
    case 'read':
      return `read ${s.sym === 1 || s.sym === 2 ? `${spell(s.sym)} '${s.text}'` : `'${s.text}'`} (${SYMBOL_NAME[s.sym]}) at ${s.line}:${s.column}`;
    case 'entered': {
      const e = s.entry;
      return `entered ${e.name} in the table at ${s.index}: ${entryWords(e)}`;
    }
    case 'filled':
      return s.index === 0
        ? `the main program's code starts at ${s.entry.adr}, its frame has ${s.entry.size} cells`
        : `procedure ${s.entry.name}: its code starts at ${s.entry.adr}, its frame has ${s.entry.size} cells`;
    case 'emitted': {
      const i = s.instruction;
      const later = isJump(i.f) && i.a === 0 ? ' (its target is filled in later)' : '';
      return `emitted ${s.index}: ${mnemonic(i.f)} ${i.l} ${i.a}${later}`;
    }
    case 'fixed':
      return `fixed the jump at ${s.index}: ${mnemonic(s.instruction.f)} now goes to ${s.instruction.a}`;
    case 'recovering':
      return `recovering: skipping symbols up to one of ${s.stop.map((x) => `'${spell(x)}'`).join(' ')}`;
    case 'recovered':
      return `recovered at '${now.read?.text ?? ''}'`;
    case 'error': {
      const d = diagnostics.find((x) => x.n === s.n && x.line === s.line && x.column === s.column && !x.running);
      return `error ${s.n} at ${s.line}:${s.column}${d ? `: ${d.text}` : ''}`;
    }
    default:
      return s.kind;
  }
}

function entryWords(e) {
  if (e.kind === 'constant') return `constant, value ${e.level}`;
  if (e.kind === 'variable') return `variable, level ${e.level}, address ${e.adr}`;
  return `procedure, level ${e.level}`;
}

// editor marks the symbol read last and the symbols skipped.
export function createCompilerView(state, { editor }) {
  const w = { steps: [], pos: -1, diagnostics: [], stale: false };

  function cell(tr, text, cls = '') {
    const td = document.createElement('td');
    td.textContent = text;
    if (cls) td.className = cls;
    tr.append(td);
    return td;
  }

  function render() {
    const now = replay(w.steps, w.pos);
    const s = w.steps[w.pos] ?? null;
    $('watch-pos').textContent = w.steps.length ? `step ${w.pos + 1} of ${w.steps.length}` : '';
    $('watch-now').textContent = narrate(s, now, w.diagnostics);
    $('watch-now').dataset.kind = s?.kind ?? '';
    const sym = now.read;
    $('watch-symbol').textContent = sym ? `'${sym.text}' (${SYMBOL_NAME[sym.sym]})` : '-';
    // The recovery going on, or the last one.
    const r = now.recoveries[now.recoveries.length - 1];
    const box = $('watch-recovery');
    box.hidden = !r;
    if (r) {
      $('watch-recovery-state').textContent = r.open ? 'The compiler is recovering from' : 'The last recovery followed';
      $('watch-recovery-error').textContent = r.error ? `error ${r.error.n} at ${r.error.line}:${r.error.column}` : 'an error';
      const stop = $('watch-stop');
      stop.textContent = '';
      for (const x of r.stop) {
        const b = document.createElement('code');
        b.textContent = spell(x);
        b.title = SYMBOL_NAME[x];
        stop.append(b, ' ');
      }
      const skipped = $('watch-skipped');
      skipped.textContent = '';
      for (const x of r.skipped) {
        const b = document.createElement('code');
        b.className = 'skipped';
        b.textContent = x.text;
        b.title = `${x.line}:${x.column}`;
        skipped.append(b, ' ');
      }
      if (!r.skipped.length) skipped.textContent = r.open ? 'none yet' : 'none';
    }
    // The table so far.
    const tb = $('watch-table');
    tb.textContent = '';
    now.table.forEach((e, i) => {
      if (!e || i === 0) return;
      const tr = document.createElement('tr');
      tr.dataset.index = i;
      if (now.touched.entry === i) tr.className = 'touched';
      cell(tr, i, 'num');
      cell(tr, e.name, 'name');
      cell(tr, e.kind);
      cell(tr, e.kind === 'constant' ? '' : e.level, 'num');
      for (const v of [e.adr, e.size]) {
        const td = cell(tr, e.kind === 'constant' ? '' : e.known ? v : UNKNOWN, 'num');
        if (!e.known) td.title = 'not known yet: filled in when the procedure\'s code begins';
      }
      cell(tr, e.kind === 'constant' ? e.level : '', 'num');
      tb.append(tr);
    });
    // The code so far.
    const cb = $('watch-code');
    cb.textContent = '';
    now.code.forEach((i, k) => {
      const tr = document.createElement('tr');
      tr.dataset.index = k;
      if (now.touched.code === k) tr.className = 'touched';
      if (now.touched.fixed === k) tr.className = 'fixed-now';
      cell(tr, k, 'num');
      cell(tr, mnemonic(i.f), 'mn');
      cell(tr, i.l, 'num');
      const a = cell(tr, i.fixed ? i.a : UNKNOWN, 'num');
      if (!i.fixed) a.title = 'not known yet: filled in when the compiler gets there';
      cb.append(tr);
    });
    if ($('panel-compiler').hidden === false) cb.querySelector('.touched, .fixed-now')?.scrollIntoView({ block: 'nearest' });
    // The editor: the symbol read last, and the ones skipped so far.
    editor.markSymbols('read', sym ? [sym] : []);
    editor.markSymbols('skipped', now.recoveries.flatMap((x) => x.skipped));
    if (sym) editor.reveal(sym.line, sym.column);
    $('watch-next').disabled = w.pos >= w.steps.length - 1;
    $('watch-next-code').disabled = w.pos >= w.steps.length - 1;
    $('watch-next-error').disabled = !w.steps.some((x, k) => k > w.pos && x.kind === 'error');
    $('watch-end').disabled = w.pos >= w.steps.length - 1;
    $('watch-back').disabled = w.pos < 0;
    $('watch-stale').hidden = !w.stale;
  }

  // Moves to the next step for which want(step) holds, or the last.
  function forward(want) {
    let k = w.pos + 1;
    while (k < w.steps.length - 1 && !want(w.steps[k])) k++;
    w.pos = Math.min(k, w.steps.length - 1);
    render();
  }

  return {
    // A new compilation's steps and diagnostics, shown before its first step.
    load(steps, diagnostics) {
      w.steps = steps;
      w.diagnostics = diagnostics;
      w.pos = -1;
      w.stale = false;
      render();
    },
    active: () => w.steps.length > 0,
    next: () => forward(() => true),
    back() {
      if (w.pos < 0) return;
      w.pos--;
      render();
    },
    nextInstruction: () => forward((s) => s.kind === 'emitted'),
    nextError: () => forward((s) => s.kind === 'error'),
    end: () => { w.pos = w.steps.length - 1; render(); },
    // The source changed since: the steps are of the old one.
    changed() {
      if (!w.steps.length) return;
      w.stale = true;
      $('watch-stale').hidden = false;
    },
    // Leaves the editor's marks of the compilation.
    clearMarks() {
      editor.markSymbols('read', []);
      editor.markSymbols('skipped', []);
    },
    get pos() { return w.pos; },
    get count() { return w.steps.length; },
  };
}
