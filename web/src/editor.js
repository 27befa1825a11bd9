// The editor: the source with its highlighting, line breakpoints in the
// gutter (a click, or Mod-b on the cursor's line), the gutter and keys of
// the errors that the language client marks (extensions, lsp.js), and
// marks on symbols: the current instruction's line and symbol, the symbol
// of an instruction pointed at, the symbol the compiler read last and
// those it skipped. The page is told through the callbacks: onRun for
// Mod-Enter, onBreakpoints when a line breakpoint came or went, onChange
// with the text when it changed, onSymbol with the symbol pointed at or
// under the cursor ({ line, column, text } or null).
import { EditorState, StateEffect, StateField, RangeSet } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, gutter, GutterMarker, Decoration,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab, isolateHistory } from '@codemirror/commands';
import { syntaxHighlighting, bracketMatching } from '@codemirror/language';
import { lintGutter, lintKeymap } from '@codemirror/lint';
import { classHighlighter } from '@lezer/highlight';
import { pl0Language } from './lang.js';
import { columnAt, columnIndex, symbolAtColumn, symbolAtIndex } from './source.js';

const toggleBreak = StateEffect.define();
const setBreaks = StateEffect.define();
const breakMarker = new (class extends GutterMarker {
  toDOM() {
    const e = document.createElement('span');
    e.className = 'bp-dot';
    e.textContent = '\u25cf';
    return e;
  }
})();
const breakField = StateField.define({
  create: () => RangeSet.empty,
  update(set, tr) {
    set = set.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setBreaks)) set = RangeSet.of(e.value.map((pos) => breakMarker.range(pos)), true);
      if (e.is(toggleBreak)) {
        let has = false;
        set.between(e.value, e.value, () => { has = true; });
        set = has ? set.update({ filter: (from) => from !== e.value })
          : set.update({ add: [breakMarker.range(e.value)] });
      }
    }
    return set;
  },
});

// Marks in layers, each a set of ranges with one class: a layer is replaced
// whole ({ layer, ranges: [{ from, to }], line }), line for a line's mark.
const setMarks = StateEffect.define();
const LAYERS = {
  current: { line: 'cm-current-instruction', mark: 'cm-current-symbol' },
  linked: { mark: 'cm-linked-symbol' },
  read: { mark: 'cm-read-symbol' },
  skipped: { mark: 'cm-skipped-symbol' },
  failed: { mark: 'cm-failed-symbol' },
};
const marksField = StateField.define({
  create: () => ({}),
  update(layers, tr) {
    let next = layers;
    if (tr.docChanged) {
      next = {};
      for (const [k, v] of Object.entries(layers)) next[k] = v.map(tr.changes);
    }
    for (const e of tr.effects) {
      if (!e.is(setMarks)) continue;
      const { layer, ranges, lines } = e.value;
      const spec = LAYERS[layer];
      const decos = [];
      for (const pos of lines ?? []) decos.push(Decoration.line({ class: spec.line }).range(pos));
      for (const r of ranges ?? []) if (r.to > r.from) decos.push(Decoration.mark({ class: spec.mark }).range(r.from, r.to));
      next = { ...next, [layer]: Decoration.set(decos, true) };
    }
    return next;
  },
  provide: (f) => EditorView.decorations.computeN([f], (state) => Object.values(state.field(f))),
});

export function createEditor({ parent, doc, onRun, onBreakpoints, onChange, onSymbol = () => {}, extensions = [] }) {
  const breakGutter = gutter({
    class: 'cm-bp-gutter',
    markers: (v) => v.state.field(breakField),
    initialSpacer: () => breakMarker,
    domEventHandlers: {
      mousedown(v, line) {
        v.dispatch({ effects: toggleBreak.of(line.from) });
        onBreakpoints();
        return true;
      },
    },
  });
  // The symbol at a position, as { line, column, text, from, to }.
  function symbolAt(state, pos) {
    const l = state.doc.lineAt(pos);
    const s = symbolAtIndex(l.text, pos - l.from);
    if (!s) return null;
    return { line: l.number, column: columnAt(l.text, s.from), text: s.text, from: l.from + s.from, to: l.from + s.to };
  }
  let pointed = null; // the symbol under the pointer
  const same = (a, b) => (a && b ? a.from === b.from && a.to === b.to : a === b);
  function tell(s) {
    if (same(s, pointed)) return;
    pointed = s;
    onSymbol(s);
  }
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        breakGutter, lineNumbers(), lintGutter(), highlightActiveLineGutter(), history(), drawSelection(),
        highlightActiveLine(), bracketMatching(), pl0Language, syntaxHighlighting(classHighlighter),
        breakField, marksField,
        keymap.of([
          { key: 'Mod-Enter', run: () => { onRun(); return true; } },
          { key: 'Mod-b', run: (v) => { v.dispatch({ effects: toggleBreak.of(v.state.doc.lineAt(v.state.selection.main.head).from) }); onBreakpoints(); return true; } },
          indentWithTab, ...defaultKeymap, ...historyKeymap, ...lintKeymap,
        ]),
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange(u.state.doc.toString());
          if (u.selectionSet && u.view.hasFocus) tell(symbolAt(u.state, u.state.selection.main.head));
        }),
        EditorView.domEventHandlers({
          mousemove(e, v) {
            const pos = v.posAtCoords({ x: e.clientX, y: e.clientY }, false);
            const s = pos == null ? null : symbolAt(v.state, pos);
            // Only a pointer over the symbol itself counts.
            if (s) {
              const a = v.coordsAtPos(s.from);
              const b = v.coordsAtPos(s.to, -1);
              if (!a || !b || e.clientX < a.left - 1 || e.clientX > b.right + 1) {
                tell(null);
                return false;
              }
            }
            tell(s);
            return false;
          },
          mouseleave() { tell(null); return false; },
        }),
        EditorView.contentAttributes.of({ 'aria-label': 'PL/0 source' }),
        extensions,
      ],
    }),
  });

  // The position of a line and column; columns count as the library counts
  // them: tab stops every 8.
  function posOf(line, column) {
    const d = view.state.doc;
    const l = d.line(Math.max(1, Math.min(line, d.lines)));
    return l.from + Math.min(columnIndex(l.text, column), l.length);
  }
  // The range of the symbol that starts at (or holds) line and column; an
  // empty one at the end of the line when there is none.
  function rangeOf(line, column) {
    const d = view.state.doc;
    if (!(line >= 1 && line <= d.lines)) return null;
    const l = d.line(line);
    if (!(column >= 1)) return { from: l.from, to: l.to };
    const s = symbolAtColumn(l.text, column);
    if (s) return { from: l.from + s.from, to: l.from + s.to };
    const at = posOf(line, column);
    return { from: at, to: at };
  }
  const marks = (layer, ranges, lines = []) => view.dispatch({ effects: setMarks.of({ layer, ranges, lines }) });

  return {
    view,
    text: () => view.state.doc.toString(),
    lines: () => view.state.doc.lines,
    // A new text in place of the old, without line breakpoints: one step
    // of the history of its own, so that undo brings the old one back.
    load(text) {
      view.dispatch({
        changes: { from: 0, to: view.state.doc.length, insert: text }, effects: setBreaks.of([]),
        annotations: isolateHistory.of('full'),
      });
    },
    // The lines that carry a breakpoint.
    lineBreakpoints() {
      const lines = [];
      const d = view.state.doc;
      view.state.field(breakField).between(0, d.length, (from) => { lines.push(d.lineAt(from).number); });
      return lines;
    },
    // Marks the current instruction's line and symbol (line, column); none
    // for line 0 or null.
    markCurrent(line, column) {
      const r = line ? rangeOf(line, column) : null;
      marks('current', r ? [r] : [], r ? [view.state.doc.lineAt(r.from).from] : []);
    },
    // Marks the symbols at the places [{ line, column }] in a layer: linked
    // (an instruction pointed at), read (the compiler's last symbol),
    // skipped (the symbols a recovery skipped), failed (a run's error).
    markSymbols(layer, places) {
      marks(layer, places.map((p) => rangeOf(p.line, p.column)).filter(Boolean));
    },
    // Scrolls a place into view without moving the cursor.
    reveal(line, column) {
      const r = rangeOf(line, column);
      if (r) view.dispatch({ effects: EditorView.scrollIntoView(r.from, { y: 'nearest' }) });
    },
    // The cursor to a line and column.
    goTo(line, column) {
      view.dispatch({ selection: { anchor: posOf(line, column) }, scrollIntoView: true });
      view.focus();
    },
  };
}
