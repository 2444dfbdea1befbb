// Whether a file name says it is a loop (a loop keeps its silence so that it stays in time).

const WORD_SEPARATORS = /[\s_\-.[\](){}]+/;
const TEMPO_WORD = /^(\d{2,3})(bpm)?$/i;

// The tempo a name carries: the first word of two or three digits (optionally "bpm") from 60 to 200.
export function tempoOfName(name) {
  for (const word of String(name).split(WORD_SEPARATORS)) {
    const match = TEMPO_WORD.exec(word);
    if (!match) continue;
    const tempo = Number(match[1]);
    if (tempo >= 60 && tempo <= 200) return tempo;
  }
  return null;
}

// name: the file name without its extension.
export function isLoopName(name) {
  const lower = String(name).toLowerCase();
  if (lower.includes('loop') || lower.includes('groove')) return true;
  if (lower.split(WORD_SEPARATORS).includes('beat')) return true;
  return tempoOfName(lower) !== null && !/one[ _-]?shot/.test(lower);
}

// The file name without its last extension.
export function stemOf(fileName) {
  const name = String(fileName);
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
}
