// What the page's inputs take, as the Client's input rules have it: only the
// characters a message can carry (the bridge names them in its hello), and no more
// of them than the message takes, one byte each on the wire. The nickname's own
// rules come before a join is sent. No page here: the rules are tested on their own.

// Fits an edited input: leaves out every character that cannot go and then every one
// past `max`, and keeps the caret (in UTF-16 units) on the character it was after.
// Returns null when everything fits, else the new value, the caret and why:
// 'character' (a character that cannot go, which wins) or 'length'.
export function fitToLimits(value, caret, characters, max) {
  const before = Array.from(value);
  const caretCharacters = Array.from(value.slice(0, caret)).length;
  const kept = [];
  let keptBeforeCaret = 0;
  let refusedCharacter = false;
  let cut = false;
  before.forEach((c, i) => {
    if (!characters.has(c)) { refusedCharacter = true; return; }
    if (kept.length >= max) { cut = true; return; }
    kept.push(c);
    if (i < caretCharacters) keptBeforeCaret += 1;
  });
  if (!refusedCharacter && !cut) return null;
  return {
    value: kept.join(''),
    caret: kept.slice(0, keptBeforeCaret).join('').length,
    refusal: refusedCharacter ? 'character' : 'length',
  };
}

// Why a nickname cannot join, as the bridge's hello words it: 'empty', 'colon' or
// null when it can.
export function nicknameFault(nickname) {
  if (nickname.length === 0) return 'empty';
  if (nickname.includes(':')) return 'colon';
  return null;
}
