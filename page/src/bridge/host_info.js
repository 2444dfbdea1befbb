// What the host last told the page: sample rate, tempo and whether its transport plays.

export const hostInfo = { rate: 48000, bpm: 120, playing: false };

// Merges a windowHost message; throws on text that is not a JSON object.
export function mergeHostInfo(text) {
  const update = JSON.parse(text);
  if (update === null || typeof update !== 'object' || Array.isArray(update)) throw new Error('not an object');
  Object.assign(hostInfo, update);
}
