// The machine view: the code listing (a click on an instruction sets or
// clears its breakpoint; pointing at one marks its source symbol), the
// registers, and the stack in the program's own words (frames.js): each
// frame titled by its procedure and each cell by its variable or link, the
// old values above the top, the cell a lod or sto reaches. The main
// program's frame and the top frames always show; the frames between fold
// into one line that opens on a click. Static links are drawn on the left
// of the stack, dynamic links on the right, and one return address, the
// top frame's or the one pointed at, to its instruction; on a narrow
// screen, where the code stands above the stack, no arrow goes to the
// code. When the run is over, the last state stays with the reason. The
// operations' mnemonics and the frame layout are the core's (core.js).
import { FCT, FCT_CODE, FRAME, OPR, OPR_CODE, UNKNOWN_MNEMONIC } from 'generated:core';
import { $ } from './dom.js';
import { framesOf, programOf, reachOf, staleCells, titleOf, variableOf } from './frames.js';

const mnemonic = (f) => (FCT[f]?.mnemonic ?? UNKNOWN_MNEMONIC).trimEnd();
const TOP_FRAMES = 3; // frames shown above the fold
const STALE_SHOWN = 6; // old cells shown above the top before the rest fold
const NARROW = '(max-width: 820px)';
const PRINTED_LINES = 6; // the last lines of the run's output shown

// An OPR's operation: a binary one by its symbol, the others by name. A
// number outside the list does nothing, as opr_none.
export function operation(a) {
  const op = OPR[a] ?? OPR[OPR_CODE.opr_none];
  return op.pops === 2 ? op.mnemonic : op.name;
}

// A few words on instruction k: the operation of an OPR, the variable of a
// LOD or STO (and how many levels out it is), the procedure of a CAL, the
// target of a jump.
export function describe(prog, k) {
  const i = prog.code[k];
  if (i.f === FCT_CODE.opr) return operation(i.a);
  if (i.f === FCT_CODE.lod || i.f === FCT_CODE.sto) {
    const v = variableOf(prog, k);
    const out = i.l ? `, ${i.l} out` : '';
    return v ? `${v.name}${out}` : `+${i.a}${out}`;
  }
  if (i.f === FCT_CODE.cal) {
    const b = prog.blocks[prog.byBegin.get(i.a)];
    return b ? `\u2192 ${i.a} ${b.name}` : `\u2192 ${i.a}`;
  }
  if (i.f === FCT_CODE.jmp || i.f === FCT_CODE.jpc) return `\u2192 ${i.a}`;
  return '';
}

const ROLE_WORDS = {
  sl: (c) => `static link \u2192 ${c.value}`,
  dl: (c) => `dynamic link \u2192 ${c.value}`,
  ra: (c) => `return to ${c.value}`,
  var: (c) => c.name,
  work: () => 'working value',
};

// editor marks the current instruction's symbol and the one pointed at;
// onBreakpoint is told of a breakpoint set or cleared on an instruction;
// afterShow runs after each machine shown; onPointCode is told the
// instruction pointed at (an index, or null); printed gives the last n
// lines the run printed (the console's).
export function createMachineView(state, { editor, onBreakpoint, afterShow, onPointCode = () => {}, printed }) {
  const view = { unfolded: false, staleOpen: false, pointedFrame: null, prog: programOf([], []) };

  function renderCode() {
    const ol = $('code');
    ol.textContent = '';
    view.prog = programOf(state.code, state.blocks ?? []);
    state.code.forEach((i, k) => {
      const li = document.createElement('li');
      li.id = `code-${k}`;
      li.dataset.index = k;
      li.tabIndex = 0;
      li.setAttribute('role', 'button');
      li.setAttribute('aria-label', `instruction ${k}, ${mnemonic(i.f)} ${i.l} ${i.a} ${describe(view.prog, k)}, breakpoint toggle`);
      li.innerHTML = '<span class="bp"></span><span class="idx"></span><span class="mn"></span><span class="l"></span><span class="a"></span><span class="desc"></span><span class="src"></span>';
      li.querySelector('.idx').textContent = k;
      li.querySelector('.mn').textContent = mnemonic(i.f);
      li.querySelector('.l').textContent = i.l;
      li.querySelector('.a').textContent = i.a;
      li.querySelector('.desc').textContent = describe(view.prog, k);
      li.querySelector('.src').textContent = i.line ? `line ${i.line}` : '';
      li.querySelector('.src').title = i.line ? `from line ${i.line}, column ${i.column} of the source` : '';
      if (state.instrBreaks.has(k)) li.classList.add('has-bp');
      const toggle = () => {
        const on = !state.instrBreaks.has(k);
        if (on) state.instrBreaks.add(k); else state.instrBreaks.delete(k);
        li.classList.toggle('has-bp', on);
        onBreakpoint(k, on);
      };
      li.addEventListener('click', toggle);
      li.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); toggle(); } });
      const point = () => { onPointCode(k); };
      const leave = () => { onPointCode(null); };
      li.addEventListener('mouseenter', point);
      li.addEventListener('mouseleave', leave);
      li.addEventListener('focus', point);
      li.addEventListener('blur', leave);
      ol.append(li);
    });
  }

  // The instructions whose source symbol is at place (or none): marked.
  function markLinked(indices) {
    for (const li of $('code').querySelectorAll('.linked')) li.classList.remove('linked');
    for (const k of indices) $(`code-${k}`)?.classList.add('linked');
    const first = indices.length ? $(`code-${indices[0]}`) : null;
    if (first && $('machine-view').offsetParent !== null) first.scrollIntoView({ block: 'nearest' });
  }

  function cellElement(c, m, frame, reach) {
    const cell = document.createElement('div');
    cell.className = `cell ${c.role}`;
    cell.id = `cell-${c.addr}`;
    cell.dataset.role = c.role;
    if (c.name) cell.dataset.name = c.name;
    if (c.addr > m.t) cell.classList.add('above-top');
    cell.innerHTML = '<span class="addr"></span><span class="val"></span><span class="role"></span>';
    cell.querySelector('.addr').textContent = c.addr;
    cell.querySelector('.val').textContent = c.value;
    const marks = (c.addr === m.t ? ' \u00b7 t' : '') + (c.addr === m.b ? ' \u00b7 b' : '');
    cell.querySelector('.role').textContent = ROLE_WORDS[c.role](c) + marks;
    if (c.role === 'var') cell.title = `${c.name}: address ${c.addr - frame.base} of ${frame.title}'s frame`;
    if (reach && reach.addr === c.addr) {
      cell.classList.add('reached');
      cell.title = `${reach.store ? 'stored into' : 'loaded from'} by the next instruction${reach.out ? `, ${reach.out} static link${reach.out > 1 ? 's' : ''} out` : ''}`;
    }
    return cell;
  }

  function frameElement(f, m, reach, k) {
    const box = document.createElement('div');
    box.className = 'frame';
    box.dataset.base = f.base;
    box.dataset.sl = f.sl;
    box.dataset.dl = f.dl;
    box.dataset.ra = f.ra;
    box.dataset.title = f.title;
    box.setAttribute('role', 'group');
    const title = document.createElement('div');
    title.className = 'frame-title';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = f.title;
    const where = document.createElement('span');
    where.className = 'where';
    where.textContent = `base ${f.base}`;
    title.append(name, ' ', where);
    box.setAttribute('aria-label', `${f.title}, frame at ${f.base}`);
    if (reach && reach.base === f.base && reach.out > 0) {
      box.classList.add('reached');
      const note = document.createElement('span');
      note.className = 'reach-note';
      note.textContent = `\u2190 ${reach.store ? 'sto' : 'lod'} reaches here, ${reach.out} static link${reach.out > 1 ? 's' : ''} out`;
      title.append(' ', note);
    }
    box.append(title);
    for (const c of f.cells) box.append(cellElement(c, m, f, reach));
    box.addEventListener('mouseenter', () => { view.pointedFrame = k; drawArrows(); });
    box.addEventListener('mouseleave', () => { view.pointedFrame = null; drawArrows(); });
    return box;
  }

  function staleElement(cells) {
    const box = document.createElement('div');
    box.className = 'stale';
    const title = document.createElement('div');
    title.className = 'frame-title';
    title.textContent = 'above the top: old values, not in use';
    box.append(title);
    const shown = view.staleOpen ? cells : cells.slice(0, STALE_SHOWN);
    if (shown.length < cells.length) {
      const more = document.createElement('button');
      more.className = 'fold stale-fold';
      more.textContent = `\u2026 ${cells.length - shown.length} more old cells \u2026`;
      more.setAttribute('aria-expanded', 'false');
      more.addEventListener('click', () => { view.staleOpen = true; show(state.machine); });
      box.append(more);
    }
    for (const c of [...shown].reverse()) {
      const cell = document.createElement('div');
      cell.className = 'cell old';
      cell.id = `cell-${c.addr}`;
      cell.dataset.role = 'old';
      cell.innerHTML = '<span class="addr"></span><span class="val"></span><span class="role"></span>';
      cell.querySelector('.addr').textContent = c.addr;
      cell.querySelector('.val').textContent = c.value;
      cell.querySelector('.role').textContent = 'old value';
      box.append(cell);
    }
    return box;
  }

  function foldElement(n) {
    const b = document.createElement('button');
    b.className = 'fold';
    b.id = 'frames-fold';
    b.textContent = `\u2026 ${n} frames \u2026`;
    b.title = 'Show every frame';
    b.setAttribute('aria-expanded', 'false');
    b.addEventListener('click', () => { view.unfolded = true; show(state.machine); $('frames-fold-close')?.focus(); });
    return b;
  }

  // Starts the view afresh for a new run: frames folded, nothing pointed at.
  function reset() {
    view.unfolded = false;
    view.staleOpen = false;
    view.pointedFrame = null;
  }

  function show(m, { ended = '' } = {}) {
    state.machine = m;
    if (state.codeShown !== state.code) { renderCode(); state.codeShown = state.code; }
    for (const li of $('code').querySelectorAll('.current, .failed, .return-target')) li.classList.remove('current', 'failed', 'return-target');
    const stack = $('stack');
    stack.textContent = '';
    $('machine-end').textContent = ended;
    $('machine-end').hidden = !ended;
    if (!m) {
      for (const r of ['p', 'b', 't']) $(`reg-${r}`).textContent = '-';
      $('arrows').textContent = '';
      $('printed').textContent = '';
      $('current-line').textContent = '';
      editor.markCurrent(null);
      return;
    }
    $('reg-p').textContent = m.p;
    $('reg-b').textContent = m.b;
    $('reg-t').textContent = m.t;
    $('reg-steps').textContent = m.steps;
    const running = m.phase === 'running';
    const cur = $(`code-${running ? m.p : m.p - 1}`);
    if (cur && (running || ended)) {
      cur.classList.add(running ? 'current' : 'failed');
      if ($('machine-view').offsetParent !== null) cur.scrollIntoView({ block: 'nearest' });
    }
    const i = state.code[m.p];
    if (running && i) editor.markCurrent(i.line, i.column);
    else editor.markCurrent(null);
    // The source line of the next instruction, beside the step buttons.
    const line = running && i?.line ? state.sourceLines[i.line - 1] : undefined;
    $('current-line').textContent = line === undefined ? '' : `line ${i.line}: ${line.trim()}`;
    // Cells from the top down, grouped into frames; the old values above.
    const fs = framesOf(m, view.prog);
    const reach = running ? reachOf(m, view.prog) : null;
    const stale = staleCells(m);
    if (stale.length) stack.append(staleElement(stale));
    const fold = !view.unfolded && fs.length > TOP_FRAMES + 2;
    fs.forEach((f, k) => {
      const hidden = fold && k >= TOP_FRAMES && k < fs.length - 1;
      if (fold && k === TOP_FRAMES) stack.append(foldElement(fs.length - TOP_FRAMES - 1));
      const box = frameElement(f, m, reach, k);
      box.hidden = hidden;
      if (k === 0) box.classList.add('top');
      if (k === fs.length - 1 && f.base === FRAME.MAIN_BASE) box.classList.add('main');
      stack.append(box);
    });
    if (view.unfolded && fs.length > TOP_FRAMES + 2) {
      const close = document.createElement('button');
      close.className = 'fold';
      close.id = 'frames-fold-close';
      close.textContent = 'fold the middle frames';
      close.setAttribute('aria-expanded', 'true');
      close.addEventListener('click', () => { view.unfolded = false; show(state.machine); $('frames-fold')?.focus(); });
      stack.insertBefore(close, stack.querySelector('.frame'));
    }
    $('printed').textContent = printed(PRINTED_LINES);
    drawArrows();
    afterShow();
  }

  // The arrows: from each frame shown, its static link on the left and its
  // dynamic link on the right to the frame they name (or the fold that
  // hides it); one return address to its instruction, not on a narrow
  // screen, where the instruction it names is marked instead.
  function drawArrows() {
    const svg = $('arrows');
    svg.textContent = '';
    const host = $('machine-view');
    for (const li of $('code').querySelectorAll('.return-target')) li.classList.remove('return-target');
    if (!state.machine || host.offsetParent === null) return;
    const hr = host.getBoundingClientRect();
    svg.setAttribute('width', host.scrollWidth);
    svg.setAttribute('height', host.scrollHeight);
    const ns = 'http://www.w3.org/2000/svg';
    svg.innerHTML = '<defs>' + ['sl', 'dl', 'ra'].map((k) => `<marker id="head-${k}" class="head ${k}" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker>`).join('') + '</defs>';
    const box = (el) => {
      const r = el.getBoundingClientRect();
      return { x: r.left - hr.left + host.scrollLeft, y: r.top - hr.top + host.scrollTop, w: r.width, h: r.height };
    };
    const path = (d, kind) => {
      const p = document.createElementNS(ns, 'path');
      p.setAttribute('d', d);
      p.setAttribute('class', `arrow ${kind}`);
      p.setAttribute('marker-end', `url(#head-${kind})`);
      svg.append(p);
    };
    const shown = (el) => el && el.offsetParent !== null;
    const frames = [...$('stack').querySelectorAll('.frame')];
    const fold = $('frames-fold');
    // The element a link to base points at: that frame's base cell, or the fold.
    const target = (base) => {
      const cell = $(`cell-${base}`);
      if (shown(cell)) return cell;
      return shown(fold) && frames.some((f) => f.hidden && Number(f.dataset.base) === base) ? fold : null;
    };
    frames.forEach((frame) => {
      if (frame.hidden) return;
      const base = Number(frame.dataset.base);
      if (base === FRAME.MAIN_BASE) return; // the main program's links are 0
      for (const [kind, off, left] of [['sl', FRAME.STATIC_LINK, true], ['dl', FRAME.DYNAMIC_LINK, false]]) {
        const from = $(`cell-${base + off}`);
        const to = target(Number(frame.dataset[kind]));
        if (!shown(from) || !to) continue;
        const a = box(from);
        const b = box(to);
        const y1 = a.y + a.h / 2;
        const y2 = b.y + b.h / 2;
        const bend = Math.min(56, 14 + Math.abs(y2 - y1) / 12);
        if (left) {
          path(`M${a.x},${y1} C${a.x - bend},${y1} ${b.x - bend},${y2} ${b.x},${y2}`, kind);
        } else {
          const x1 = a.x + a.w;
          const x2 = b.x + b.w;
          path(`M${x1},${y1} C${x1 + bend},${y1} ${x2 + bend},${y2} ${x2},${y2}`, kind);
        }
      }
    });
    // One return address: the frame pointed at, else the top one.
    const visible = frames.filter((f) => !f.hidden && Number(f.dataset.base) !== FRAME.MAIN_BASE);
    const which = view.pointedFrame != null ? frames[view.pointedFrame] : visible[0];
    if (!which || Number(which.dataset.base) === FRAME.MAIN_BASE) return;
    const from = $(`cell-${Number(which.dataset.base) + FRAME.RETURN_ADDRESS}`);
    const to = $(`code-${which.dataset.ra}`);
    if (!shown(from) || !to) return;
    to.classList.add('return-target');
    if (matchMedia(NARROW).matches) return; // the code stands above: no arrow across it
    const a = box(from);
    const b = box(to);
    const y1 = a.y + a.h / 2;
    const y2 = b.y + b.h / 2;
    const x2 = b.x + b.w;
    path(`M${a.x},${y1} C${a.x - 40},${y1} ${x2 + 40},${y2} ${x2},${y2}`, 'ra');
  }
  window.addEventListener('resize', drawArrows);
  $('stack').addEventListener('scroll', drawArrows);
  $('code').addEventListener('scroll', drawArrows);

  return { show, drawArrows, reset, markLinked, titleOf };
}
