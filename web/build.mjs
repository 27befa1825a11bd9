// Bundles the page into build/web/: the editor and the page's script, the
// worker that runs the machine, the style and index.html. The examples
// (examples/*.pl0) are read now and bundled in, so the page needs nothing
// at run time but its own files; so are the error table of docs/errors.md
// and core.js, which web/build.sh prints from the core's headers before it
// runs this.
import * as esbuild from 'esbuild';
import { copyFileSync, existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const root = join(web, '..');
const out = join(root, 'build', 'web');
const core = join(root, 'build', 'web-obj', 'core.js');

function examples() {
  const dir = join(root, 'examples');
  return readdirSync(dir)
    .filter((f) => f.endsWith('.pl0'))
    .sort()
    .map((name) => ({ name, source: readFileSync(join(dir, name), 'utf8') }));
}

// The numbered errors of docs/errors.md, each section "## N: meaning" as
// { n, meaning, title: the sentence quoted under the heading, text: its
// paragraphs (each item of a list one of its own, still "- item"),
// example: its first program }; the sections without a number are left
// out.
export function errorTable(markdown) {
  const out = [];
  let entry = null;
  let fence = null;
  let paragraph = [];
  const endParagraph = () => {
    if (entry && paragraph.length) entry.text.push(paragraph.join(' '));
    paragraph = [];
  };
  for (const line of markdown.split('\n')) {
    if (fence !== null) {
      if (line.startsWith('```')) {
        if (entry && fence.lang === 'pl0' && !entry.example) entry.example = fence.lines.join('\n');
        fence = null;
      } else {
        fence.lines.push(line);
      }
      continue;
    }
    if (line.startsWith('```')) {
      endParagraph();
      fence = { lang: line.slice(3).trim(), lines: [] };
      continue;
    }
    const heading = /^## (\d+): (.*)$/.exec(line);
    if (line.startsWith('#')) {
      endParagraph();
      entry = heading ? { n: Number(heading[1]), meaning: heading[2], title: '', text: [], example: '' } : null;
      if (entry) out.push(entry);
      continue;
    }
    if (line.trim() === '') {
      endParagraph();
    } else if (line.startsWith('> ') && entry && !entry.title && !entry.text.length) {
      entry.title = line.slice(2).trim();
    } else {
      if (line.startsWith('- ')) endParagraph();
      paragraph.push(line.trim());
    }
  }
  endParagraph();
  return out;
}

// The modules made at build time: generated:examples, the examples as a
// list of { name, source }; generated:errors, the error table; and
// generated:core, core.js.
const generated = {
  name: 'generated',
  setup(build) {
    build.onResolve({ filter: /^generated:core$/ }, () => ({ path: core }));
    build.onResolve({ filter: /^generated:/ }, (args) => ({ path: args.path, namespace: 'gen' }));
    build.onLoad({ filter: /.*/, namespace: 'gen' }, (args) => {
      if (args.path === 'generated:examples') return { contents: JSON.stringify(examples()), loader: 'json' };
      if (args.path === 'generated:errors') {
        const file = join(root, 'docs', 'errors.md');
        return { contents: JSON.stringify(errorTable(readFileSync(file, 'utf8'))), loader: 'json', watchFiles: [file] };
      }
      return null;
    });
  },
};

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  if (!existsSync(core)) throw new Error(`${core} is missing: web/build.sh makes it`);
  await esbuild.build({
    entryPoints: { main: join(web, 'src', 'main.js'), worker: join(web, 'src', 'worker.js') },
    bundle: true,
    format: 'iife',
    minify: true,
    sourcemap: false,
    target: ['es2020'],
    outdir: out,
    plugins: [generated],
    logLevel: 'warning',
  });
  for (const f of ['index.html', 'style.css']) copyFileSync(join(web, 'src', f), join(out, f));
  console.log(`  ${out}/index.html main.js worker.js style.css`);
}
