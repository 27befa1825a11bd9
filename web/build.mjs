// Bundles the page into build/web/: the editor and the page's script, the
// worker that runs the machine, the style and index.html. The examples
// (examples/*.pl0) and the meanings of the error numbers (docs/errors.md)
// are read now and bundled in, so the page needs nothing at run time but
// its own files.
import * as esbuild from 'esbuild';
import { copyFileSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const web = dirname(fileURLToPath(import.meta.url));
const root = join(web, '..');
const out = join(root, 'build', 'web');

function examples() {
  const dir = join(root, 'examples');
  return readdirSync(dir)
    .filter((f) => f.endsWith('.pl0'))
    .sort()
    .map((name) => ({ name, source: readFileSync(join(dir, name), 'utf8') }));
}

// "## N: title" and the paragraph under it; "## 31 while running" for the
// run-time meaning of 31.
export function errorMeanings(text) {
  const meanings = {};
  const sections = text.split(/^## /m).slice(1);
  for (const section of sections) {
    const [heading, ...rest] = section.split('\n');
    const body = rest.join('\n').trim().split(/\n\s*\n/)[0].replace(/\s*\n\s*/g, ' ');
    let m = /^(\d+): (.*)$/.exec(heading);
    if (m) {
      meanings[m[1]] = { title: m[2], text: body };
      continue;
    }
    m = /^(\d+) while running$/.exec(heading);
    if (m) meanings[`${m[1]}run`] = { title: 'while running', text: body };
  }
  return meanings;
}

const generated = {
  name: 'generated',
  setup(build) {
    build.onResolve({ filter: /^generated:/ }, (args) => ({ path: args.path, namespace: 'gen' }));
    build.onLoad({ filter: /.*/, namespace: 'gen' }, (args) => {
      if (args.path === 'generated:examples') {
        return { contents: JSON.stringify(examples()), loader: 'json' };
      }
      const md = readFileSync(join(root, 'docs', 'errors.md'), 'utf8');
      return { contents: JSON.stringify(errorMeanings(md)), loader: 'json' };
    });
  },
};

if (process.argv[1] === fileURLToPath(import.meta.url)) {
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
