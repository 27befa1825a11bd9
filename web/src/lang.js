// Highlighting of PL/0 source for the editor: keywords (lower case only),
// numbers, operators and identifiers, by the language's own symbol rules.
import { StreamLanguage } from '@codemirror/language';
import { KEYWORDS as WORDS } from 'generated:core';

const KEYWORDS = new Set(WORDS);

export const pl0Language = StreamLanguage.define({
  name: 'pl0',
  token(stream) {
    if (stream.eatSpace()) return null;
    if (stream.match(/^[a-z][a-z0-9]*/)) {
      return KEYWORDS.has(stream.current()) ? 'keyword' : 'variableName';
    }
    if (stream.match(/^[0-9]+/)) return 'number';
    if (stream.match(/^(:=|<=|>=|<>)/) || stream.match(/^[-+*/%=#<>]/)) return 'operator';
    if (stream.match(/^[,;.()]/)) return 'punctuation';
    stream.next();
    return null; // anything else separates symbols
  },
});
