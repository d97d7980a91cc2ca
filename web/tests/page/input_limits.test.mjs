// The page's input rules in node, without a browser: what an edit keeps, where the
// caret goes and why something went, and the nickname's faults.
import assert from 'node:assert/strict';
import test from 'node:test';

import { fitToLimits, nicknameFault } from '../../page/input_limits.mjs';

// The bridge names every character a message may hold; these stand in for them.
const characters = new Set(Array.from('abcxyz :?ПриветжЁё№€'));

test('an edit keeps what a message can carry, the caret on its character', () => {
  const cases = [
    // [name, value, caret, max, expected]
    ['everything fits', 'abc', 3, 98, null],
    ['a character that cannot go', 'a日b', 2, 98, { value: 'ab', caret: 1, refusal: 'character' }],
    ['an emoji is one character of two units', 'a😀bc', 3, 98, { value: 'abc', caret: 1, refusal: 'character' }],
    ['a line feed cannot go', 'a\nb', 3, 98, { value: 'ab', caret: 2, refusal: 'character' }],
    ['past the limit is cut', 'Приветж', 7, 6, { value: 'Привет', caret: 6, refusal: 'length' }],
    ['the character wins over the length', 'abc日', 4, 2, { value: 'ab', caret: 2, refusal: 'character' }],
    ['the caret before the cut stays', 'abcxyz', 1, 4, { value: 'abcx', caret: 1, refusal: 'length' }],
    ['an empty input', '', 0, 49, null],
  ];
  for (const [name, value, caret, max, expected] of cases) {
    assert.deepEqual(fitToLimits(value, caret, characters, max), expected, name);
  }
});

test('a nickname is refused empty or with a colon', () => {
  assert.equal(nicknameFault(''), 'empty');
  assert.equal(nicknameFault('a:b'), 'colon');
  assert.equal(nicknameFault(':'), 'colon');
  assert.equal(nicknameFault('Ёжик 100%'), null);
});
