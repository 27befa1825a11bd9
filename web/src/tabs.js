// The output's tabs: console, TAB.SYM, machine, compiler and help, one
// shown at a time; the arrow keys, Home and End move between them. onShow
// is told the tab shown.
import { $ } from './dom.js';

const tabs = ['console', 'tabsym', 'machine', 'compiler', 'help'];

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
      const to = e.key === 'Home' ? 0 : e.key === 'End' ? tabs.length - 1 : (k + d + tabs.length) % tabs.length;
      if (!d && e.key !== 'Home' && e.key !== 'End') return;
      e.preventDefault();
      const next = tabs[to];
      showTab(next);
      $(`tab-${next}`).focus();
    });
  });
  showTab.current = () => tabs.find((t) => !$(`panel-${t}`).hidden);
  return showTab;
}
