// The machine view: the code listing (a click on an instruction sets or
// clears its breakpoint), the registers, the stack in frames from the
// current one down the dynamic links, arrows from each frame's links, and
// the last lines the program printed. The operations' mnemonics, names and
// symbols and the frame layout are the core's (core.js).
import { FCT, FCT_CODE, FRAME, OPR, OPR_CODE, UNKNOWN_MNEMONIC } from 'generated:core';
import { $ } from './dom.js';

const mnemonic = (f) => (FCT[f]?.mnemonic ?? UNKNOWN_MNEMONIC).trimEnd();

// An OPR's operation: a binary one by its symbol, the others by name. A
// number outside the list does nothing, as opr_none.
function operation(a) {
  const op = OPR[a] ?? OPR[OPR_CODE.opr_none];
  return op.pops === 2 ? op.mnemonic : op.name;
}

// A few words on an instruction: the operation of an OPR, the frame and
// offset of a LOD or STO, the target of a jump or call.
function describe(i) {
  if (i.f === FCT_CODE.opr) return operation(i.a);
  if (i.f === FCT_CODE.lod || i.f === FCT_CODE.sto) return `${i.l ? `${i.l} out ` : ''}+${i.a}`;
  if (i.f === FCT_CODE.cal || i.f === FCT_CODE.jmp || i.f === FCT_CODE.jpc) return `\u2192 ${i.a}`;
  return '';
}

// The link cells of a frame, by their place from its base: the class of
// the cell and its arrow, and the words for its value.
const LINKS = {
  [FRAME.STATIC_LINK]: { kind: 'sl', label: (v) => `static link \u2192 ${v}` },
  [FRAME.DYNAMIC_LINK]: { kind: 'dl', label: (v) => `dynamic link \u2192 ${v}` },
  [FRAME.RETURN_ADDRESS]: { kind: 'ra', label: (v) => `return to ${v}` },
};
const KINDS = Object.values(LINKS).map((k) => k.kind);

// Frames from the current one down the dynamic links: base, top, links.
function frames(s, b, t) {
  const out = [];
  let top = Math.max(t, b + FRAME.LINKS - 1);
  let base = b;
  while (base >= 1 && out.length < 200) {
    out.push({
      base, top, sl: s[base + FRAME.STATIC_LINK], dl: s[base + FRAME.DYNAMIC_LINK], ra: s[base + FRAME.RETURN_ADDRESS],
    });
    top = base - 1;
    base = s[base + FRAME.DYNAMIC_LINK];
  }
  return out;
}

// editor marks the source line of the current instruction; onBreakpoint is
// told of a breakpoint set or cleared on an instruction; afterShow runs
// after each machine shown.
export function createMachineView(state, { editor, onBreakpoint, afterShow }) {
  function renderCode() {
    const ol = $('code');
    ol.textContent = '';
    state.code.forEach((i, k) => {
      const li = document.createElement('li');
      li.id = `code-${k}`;
      li.dataset.index = k;
      li.tabIndex = 0;
      li.setAttribute('role', 'button');
      li.setAttribute('aria-label', `instruction ${k}, breakpoint toggle`);
      li.innerHTML = '<span class="bp"></span><span class="idx"></span><span class="mn"></span><span class="l"></span><span class="a"></span><span class="desc"></span><span class="src"></span>';
      li.querySelector('.idx').textContent = k;
      li.querySelector('.mn').textContent = mnemonic(i.f);
      li.querySelector('.l').textContent = i.l;
      li.querySelector('.a').textContent = i.a;
      li.querySelector('.desc').textContent = describe(i);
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
      ol.append(li);
    });
  }

  function show(m) {
    state.machine = m;
    if (state.codeShown !== state.code) { renderCode(); state.codeShown = state.code; }
    for (const li of $('code').querySelectorAll('.current')) li.classList.remove('current');
    const stack = $('stack');
    stack.textContent = '';
    if (!m) {
      for (const r of ['p', 'b', 't']) $(`reg-${r}`).textContent = '-';
      $('arrows').textContent = '';
      $('printed').textContent = '';
      return;
    }
    $('reg-p').textContent = m.p;
    $('reg-b').textContent = m.b;
    $('reg-t').textContent = m.t;
    $('reg-steps').textContent = m.steps;
    const cur = $(`code-${m.p}`);
    if (cur && m.phase === 'running') {
      cur.classList.add('current');
      cur.scrollIntoView({ block: 'nearest' });
    }
    editor.markLine(m.phase === 'running' ? state.code[m.p]?.line : 0);
    // Cells from the top down, grouped into frames.
    const fs = m.phase === 'running' ? frames(m.stack, m.b, m.t) : [];
    for (const f of fs) {
      const box = document.createElement('div');
      box.className = 'frame';
      box.dataset.base = f.base;
      box.dataset.sl = f.sl;
      box.dataset.dl = f.dl;
      box.dataset.ra = f.ra;
      const title = document.createElement('div');
      title.className = 'frame-title';
      title.textContent = f.base === 1 ? 'main program' : `frame at ${f.base}`;
      box.append(title);
      for (let c = f.top; c >= f.base; c--) {
        const cell = document.createElement('div');
        cell.className = 'cell';
        cell.id = `cell-${c}`;
        if (c > m.t) cell.classList.add('above-top');
        const role = c - f.base;
        const link = role < FRAME.LINKS ? LINKS[role] : null;
        const label = link ? link.label(m.stack[c]) : `+${role}`;
        cell.innerHTML = '<span class="addr"></span><span class="val"></span><span class="role"></span>';
        cell.querySelector('.addr').textContent = c;
        cell.querySelector('.val').textContent = m.stack[c];
        cell.querySelector('.role').textContent = label + (c === m.t ? ' \u00b7 t' : '') + (c === m.b ? ' \u00b7 b' : '');
        if (link) cell.classList.add(link.kind);
        box.append(cell);
      }
      stack.append(box);
    }
    // What the run printed, from the line that starts it.
    const run = state.console.text.indexOf('START PL/0\n');
    $('printed').textContent = run < 0 ? '' : state.console.text.slice(run).split('\n').slice(-6).join('\n');
    drawArrows();
    afterShow();
  }

  // Arrows from each frame's link cells: the static and dynamic links to
  // the frames they name, the return address to its instruction.
  function drawArrows() {
    const svg = $('arrows');
    svg.textContent = '';
    const host = $('machine-view');
    if (!state.machine || host.offsetParent === null) return;
    const hr = host.getBoundingClientRect();
    svg.setAttribute('width', host.scrollWidth);
    svg.setAttribute('height', host.scrollHeight);
    const ns = 'http://www.w3.org/2000/svg';
    svg.innerHTML = '<defs>' + KINDS.map((k) => `<marker id="head-${k}" class="head ${k}" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker>`).join('') + '</defs>';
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
    for (const frame of $('stack').querySelectorAll('.frame')) {
      const base = Number(frame.dataset.base);
      if (base === 1) continue; // the main program's links are 0
      for (const [kind, off, out] of [['sl', FRAME.STATIC_LINK, 14], ['dl', FRAME.DYNAMIC_LINK, 30]]) {
        const from = $(`cell-${base + off}`);
        const to = $(`cell-${frame.dataset[kind]}`);
        if (!from || !to) continue;
        const a = box(from);
        const b = box(to);
        const x = a.x + a.w;
        path(`M${x},${a.y + a.h / 2} C${x + out},${a.y + a.h / 2} ${x + out},${b.y + b.h / 2} ${b.x + b.w},${b.y + b.h / 2}`, kind);
      }
      const from = $(`cell-${base + FRAME.RETURN_ADDRESS}`);
      const to = $(`code-${frame.dataset.ra}`);
      if (from && to) {
        const a = box(from);
        const b = box(to);
        const y1 = a.y + a.h / 2;
        const y2 = b.y + b.h / 2;
        const x2 = b.x + b.w;
        path(`M${a.x},${y1} C${a.x - 24},${y1} ${x2 + 24},${y2} ${x2},${y2}`, 'ra');
      }
    }
  }
  window.addEventListener('resize', drawArrows);
  $('stack').addEventListener('scroll', drawArrows);
  $('code').addEventListener('scroll', drawArrows);

  return { show, drawArrows };
}
