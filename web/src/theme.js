// The light or dark theme: the one chosen last, else the system's.
import { $, store } from './dom.js';

function applyTheme(theme) {
  document.documentElement.dataset.theme = theme;
  store.set('pl0.theme', theme);
}

export function setUpTheme() {
  applyTheme(store.get('pl0.theme') ?? (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light'));
  $('theme').addEventListener('click', () => applyTheme(document.documentElement.dataset.theme === 'dark' ? 'light' : 'dark'));
}
