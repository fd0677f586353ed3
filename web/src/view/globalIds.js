// Every entity's GlobalId read straight from the file's bytes: the entities
// whose first argument is a 22-character string, `#12 = IFCWALL('2O2Fr$t4X7Zf8NOew3FLOH', …`.
// One pass over the text, much cheaper than asking web-ifc line by line.
// Text inside strings is skipped (a quote inside one is written twice, which
// leaves the count of quotes even), so a '#' in a name is never taken for an entity.
const Quote = 39;
const Hash = 35;
const Equals = 61;
const Open = 40;
const GlobalIdLength = 22;

const isSpace = (c) => c === 32 || c === 9 || c === 10 || c === 13;
const isDigit = (c) => c >= 48 && c <= 57;
const isNameChar = (c) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || isDigit(c) || c === 95;
// A GlobalId's characters: digits, letters, '_' and '$'.
const isGlobalIdChar = (c) => isNameChar(c) || c === 36;

function isGlobalIdAt(bytes, start) {
  if (bytes[start + GlobalIdLength] !== Quote) return false;
  for (let k = start; k < start + GlobalIdLength; k++) if (!isGlobalIdChar(bytes[k])) return false;
  return true;
}

// Map express id → GlobalId.
export function globalIdsInFile(bytes) {
  const found = new Map();
  const n = bytes.length;
  let inString = false;
  for (let i = 0; i < n; i++) {
    const c = bytes[i];
    if (c === Quote) {
      inString = !inString;
      continue;
    }
    if (inString || c !== Hash) continue;
    let j = i + 1;
    let id = 0;
    while (j < n && isDigit(bytes[j])) id = id * 10 + bytes[j++] - 48;
    if (j === i + 1) continue;
    while (j < n && isSpace(bytes[j])) j++;
    if (bytes[j] !== Equals) {
      i = j - 1;
      continue;
    }
    j++;
    while (j < n && isSpace(bytes[j])) j++;
    while (j < n && isNameChar(bytes[j])) j++;
    while (j < n && isSpace(bytes[j])) j++;
    if (bytes[j] === Open) {
      j++;
      while (j < n && isSpace(bytes[j])) j++;
      if (bytes[j] === Quote && isGlobalIdAt(bytes, j + 1)) {
        found.set(id, String.fromCharCode(...bytes.subarray(j + 1, j + 1 + GlobalIdLength)));
      }
    }
    // The quote that may open the first argument is read by the loop, so it
    // knows it is inside a string.
    i = j - 1;
  }
  return found;
}
