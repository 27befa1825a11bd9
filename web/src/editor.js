// The editor: the source with its highlighting, line breakpoints in the
// gutter (a click, or Mod-b on the cursor's line), and the line of the
// current instruction marked. The page is told through the callbacks: onRun
// for Mod-Enter, onBreakpoints when a line breakpoint came or went, onChange
// with the text when it changed.
import { EditorState, StateEffect, StateField, RangeSet } from '@codemirror/state';
import {
  EditorView, keymap, lineNumbers, highlightActiveLine, highlightActiveLineGutter,
  drawSelection, gutter, GutterMarker, Decoration,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { syntaxHighlighting, bracketMatching } from '@codemirror/language';
import { classHighlighter } from '@lezer/highlight';
import { pl0Language } from './lang.js';
import { columnIndex } from './diagnostics.js';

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
const setCurrent = StateEffect.define();
const currentLine = Decoration.line({ class: 'cm-current-instruction' });
const currentField = StateField.define({
  create: () => Decoration.none,
  update(deco, tr) {
    deco = deco.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setCurrent)) deco = e.value == null ? Decoration.none : Decoration.set([currentLine.range(e.value)]);
    }
    return deco;
  },
  provide: (f) => EditorView.decorations.from(f),
});

export function createEditor({ parent, doc, onRun, onBreakpoints, onChange }) {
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
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc,
      extensions: [
        breakGutter, lineNumbers(), highlightActiveLineGutter(), history(), drawSelection(),
        highlightActiveLine(), bracketMatching(), pl0Language, syntaxHighlighting(classHighlighter),
        breakField, currentField,
        keymap.of([
          { key: 'Mod-Enter', run: () => { onRun(); return true; } },
          { key: 'Mod-b', run: (v) => { v.dispatch({ effects: toggleBreak.of(v.state.doc.lineAt(v.state.selection.main.head).from) }); onBreakpoints(); return true; } },
          indentWithTab, ...defaultKeymap, ...historyKeymap,
        ]),
        EditorView.updateListener.of((u) => {
          if (u.docChanged) onChange(u.state.doc.toString());
        }),
        EditorView.contentAttributes.of({ 'aria-label': 'PL/0 source' }),
      ],
    }),
  });

  return {
    view,
    text: () => view.state.doc.toString(),
    lines: () => view.state.doc.lines,
    // A new text in place of the old, without line breakpoints.
    load(text) {
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, effects: setBreaks.of([]) });
    },
    // The lines that carry a breakpoint.
    lineBreakpoints() {
      const lines = [];
      const d = view.state.doc;
      view.state.field(breakField).between(0, d.length, (from) => { lines.push(d.lineAt(from).number); });
      return lines;
    },
    // Marks line as the current instruction's; none for 0 or null.
    markLine(line) {
      if (line && line <= view.state.doc.lines) {
        view.dispatch({ effects: setCurrent.of(view.state.doc.line(line).from) });
      } else {
        view.dispatch({ effects: setCurrent.of(null) });
      }
    },
    // The cursor to a line and column; columns count as the library counts
    // them: tab stops every 8.
    goTo(line, column) {
      const d = view.state.doc;
      const l = d.line(Math.min(line, d.lines));
      const pos = l.from + Math.min(columnIndex(l.text, column), l.length);
      view.dispatch({ selection: { anchor: pos }, scrollIntoView: true });
      view.focus();
    },
  };
}
