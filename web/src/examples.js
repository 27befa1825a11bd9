// The examples' menu: choosing one loads it into the editor; "(your
// program)" shows while the text is none of them, and choosing it brings
// back the program you edited last. An edited program is kept (in the
// browser's storage) before an example takes its place, and undo in the
// editor brings it back too. The name typed at the prompt is the
// example's own, or prog.pl0.
import examples from 'generated:examples';
import { store } from './dom.js';

export const firstSource = (saved) => saved ?? examples.find((e) => e.name === 'recursion.pl0')?.source ?? '';

// onKept is told the example's name when an edited program was kept.
export function createExamples(select, editor, { onKept = () => {} } = {}) {
  const exampleOf = (text) => examples.find((e) => e.source === text);
  const sameAsExample = () => exampleOf(editor.text());
  const mine = new Option('(your program)', '');
  select.append(mine);
  for (const e of examples) select.append(new Option(e.name, e.name));
  select.value = sameAsExample()?.name ?? '';
  const load = (text) => editor.load(text);
  select.addEventListener('change', () => {
    const text = editor.text();
    if (select.value === '') {
      const kept = store.get('pl0.mine');
      if (kept != null && kept !== text) load(kept);
      return;
    }
    const e = examples.find((x) => x.name === select.value);
    if (!e) return;
    const edited = !exampleOf(text) && text.trim() !== '';
    if (edited) store.set('pl0.mine', text);
    load(e.source);
    select.value = e.name;
    if (edited) onKept(e.name);
  });
  return {
    // The text changed in the editor.
    changed() { if (!sameAsExample()) select.value = ''; },
    fileName: () => sameAsExample()?.name ?? 'prog.pl0',
  };
}
