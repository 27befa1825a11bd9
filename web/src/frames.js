// The machine's stack in the program's own words: which procedure each
// frame belongs to, the name of the variable in each cell, the links by
// their roles, the old values above the top, and the cell a lod or sto
// reaches through the static links. It reads the blocks the compiler made
// (compilation.js) and the code; nothing here touches the page.
import { FCT_CODE, FRAME } from 'generated:core';

// The program as the stack needs it: each block with its static parent,
// the enclosing block one level out, as the compiled result gives it.
export function programOf(code, blocks) {
  const parent = blocks.map((b) => b.parent);
  const byBegin = new Map(blocks.map((b, k) => [b.begin, k]));
  return { code, blocks, parent, byBegin };
}

// The block whose body holds code index, or -1.
export function blockOf(prog, index) {
  return prog.blocks.findIndex((b) => index >= b.begin && index <= b.end);
}

// A block's title: its procedure's name, or "main program".
export const titleOf = (block) => (block ? block.name || 'main program' : 'frame');

// The variable a lod or sto at index names: { name, block, out }, out the
// levels it reaches out; null for other instructions or one of no block.
export function variableOf(prog, index) {
  const i = prog.code[index];
  if (!i || (i.f !== FCT_CODE.lod && i.f !== FCT_CODE.sto)) return null;
  let k = blockOf(prog, index);
  for (let l = i.l; l > 0 && k >= 0; l--) k = prog.parent[k];
  if (k < 0) return null;
  const v = prog.blocks[k].variables.find((x) => x.adr === i.a);
  return v ? { name: v.name, block: k, out: i.l } : null;
}

// The block a frame belongs to: the main program's at the bottom, else the
// one its call went to (the cal just before its return address).
function frameBlock(prog, s, base) {
  if (base === FRAME.MAIN_BASE) return prog.blocks.findIndex((b) => b.level === 0 && b.name === '');
  const call = prog.code[s[base + FRAME.RETURN_ADDRESS] - 1];
  if (!call || call.f !== FCT_CODE.cal) return -1;
  return prog.byBegin.get(call.a) ?? -1;
}

// The frames of machine m from the current one down the dynamic links,
// each { base, top, sl, dl, ra, block, title, cells }, and its cells from
// the top down, each { addr, value, role, name }: role sl, dl or ra for a
// link, var for a variable (name its name), work for a value an expression
// is working with.
export function framesOf(m, prog) {
  const s = m.stack;
  const out = [];
  if (m.b < FRAME.MAIN_BASE) return out;
  let top = Math.max(m.t, m.b + FRAME.LINKS - 1);
  let base = m.b;
  const seen = new Set();
  while (base >= FRAME.MAIN_BASE && base < s.length && !seen.has(base)) {
    seen.add(base);
    const k = frameBlock(prog, s, base);
    const block = k >= 0 ? prog.blocks[k] : null;
    const cells = [];
    for (let c = Math.min(top, s.length - 1); c >= base; c--) {
      const off = c - base;
      const cell = { addr: c, value: s[c], role: 'work', name: '' };
      if (off === FRAME.STATIC_LINK) cell.role = 'sl';
      else if (off === FRAME.DYNAMIC_LINK) cell.role = 'dl';
      else if (off === FRAME.RETURN_ADDRESS) cell.role = 'ra';
      else if (block && off < block.size) {
        cell.role = 'var';
        cell.name = block.variables.find((v) => v.adr === off)?.name ?? `+${off}`;
      }
      cells.push(cell);
    }
    out.push({
      base, top, block: k, title: titleOf(block),
      sl: s[base + FRAME.STATIC_LINK], dl: s[base + FRAME.DYNAMIC_LINK], ra: s[base + FRAME.RETURN_ADDRESS], cells,
    });
    top = base - 1;
    base = s[base + FRAME.DYNAMIC_LINK];
  }
  return out;
}

// The cells above the top frame that still hold what was there before:
// { addr, value } from the lowest up.
export function staleCells(m) {
  const from = m.b >= FRAME.MAIN_BASE ? Math.max(m.t, m.b + FRAME.LINKS - 1) + 1 : Math.max(m.t, 0) + 1;
  const out = [];
  for (let c = from; c < m.stack.length; c++) out.push({ addr: c, value: m.stack[c] });
  return out;
}

// The cell the instruction at p reaches when it is a lod or sto: { addr,
// base, out, store }, base the frame it reaches l static links out; null
// otherwise.
export function reachOf(m, prog) {
  const i = prog.code[m.p];
  if (!i || (i.f !== FCT_CODE.lod && i.f !== FCT_CODE.sto) || m.b < FRAME.MAIN_BASE) return null;
  let base = m.b;
  for (let l = i.l; l > 0; l--) {
    base = m.stack[base + FRAME.STATIC_LINK];
    if (!(base >= FRAME.MAIN_BASE && base < m.stack.length)) return null;
  }
  return { addr: base + i.a, base, out: i.l, store: i.f === FCT_CODE.sto };
}
