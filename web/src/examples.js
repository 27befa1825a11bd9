// The examples' menu: choosing one loads it into the editor; "(your
// program)" shows while the text is none of them. The name typed at the
// prompt is the example's own, or prog.pl0.
import examples from 'generated:examples';

export const firstSource = (saved) => saved ?? examples.find((e) => e.name === 'recursion.pl0')?.source ?? '';

export function createExamples(select, editor) {
  const sameAsExample = () => {
    const text = editor.text();
    return examples.find((e) => e.source === text);
  };
  select.append(new Option('(your program)', ''));
  for (const e of examples) select.append(new Option(e.name, e.name));
  select.value = sameAsExample()?.name ?? '';
  select.addEventListener('change', () => {
    const e = examples.find((x) => x.name === select.value);
    if (!e) return;
    editor.load(e.source);
    select.value = e.name;
  });
  return {
    // The text changed in the editor.
    changed() { if (!sameAsExample()) select.value = ''; },
    fileName: () => sameAsExample()?.name ?? 'prog.pl0',
  };
}
