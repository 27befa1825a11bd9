// The output's tabs: console, TAB.SYM and machine, one shown at a time; the
// arrow keys move between them. onShow is told the tab shown.
import { $ } from './dom.js';

const tabs = ['console', 'tabsym', 'machine'];

export function createTabs(onShow) {
  function showTab(name) {
    for (const t of tabs) {
      const on = t === name;
      $(`tab-${t}`).setAttribute('aria-selected', String(on));
      $(`tab-${t}`).tabIndex = on ? 0 : -1;
      $(`panel-${t}`).hidden = !on;
    }
    onShow(name);
  }
  tabs.forEach((t, k) => {
    const tab = $(`tab-${t}`);
    tab.addEventListener('click', () => showTab(t));
    tab.addEventListener('keydown', (e) => {
      const d = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
      if (!d) return;
      const next = tabs[(k + d + tabs.length) % tabs.length];
      showTab(next);
      $(`tab-${next}`).focus();
    });
  });
  return showTab;
}
