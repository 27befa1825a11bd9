// What every part of the page uses: its elements by id, and the browser's
// storage, which may refuse (a private window, a value too large for it):
// set says whether it kept the value.
export const $ = (id) => document.getElementById(id);

export const store = {
  get(k) { try { return localStorage.getItem(k); } catch { return null; } },
  set(k, v) {
    try {
      localStorage.setItem(k, v);
      return true;
    } catch {
      return false;
    }
  },
};
