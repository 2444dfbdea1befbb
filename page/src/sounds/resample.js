// Changing the sample rate of planar float channels with a band-limited interpolator: a
// Kaiser-windowed sinc low-pass at the lower rate's Nyquist frequency, wholly below it when the
// rate drops, so that high tones do not fold back into the audible band. Self-contained, so that
// the sound worker can run it (see sound_worker.js).

// channels: Float32Array per channel, one length; from, to: rates in Hz (rounded to whole Hz).
// Returns new channels of round(length * to / from) frames, or the same channels when the rates
// are equal. Output frame n is the band-limited signal at input position n * from / to; the input
// counts as silent outside its frames. Passband ripple and stopband leakage stay near -100 dB; the
// passband reaches 0.9 of the lower rate's Nyquist frequency. simd: false computes in script even
// where WebAssembly SIMD is available (both give the same values to about -130 dB). Any thread.
export function resampleChannels(channels, from, to, { simd = true } = {}) {
  from = Math.round(from);
  to = Math.round(to);
  if (!(from > 0 && to > 0)) throw new Error(`cannot resample from ${from} Hz to ${to} Hz`);
  if (from === to || channels.length === 0) return channels;
  const frames = channels[0].length;
  const outFrames = Math.round(frames * to / from);
  const result = channels.map(() => new Float32Array(outFrames));
  if (frames === 0 || outFrames === 0) return result;

  // The filter, in cycles per input sample. Down: passes to 0.45 of the output rate and stops at
  // its Nyquist frequency. Up: passes to 0.45 of the input rate and stops from 0.55 of it (the
  // first image of the passband starts there; what leaks below it lies above the input's band).
  const ATTENUATION = 100;
  const lower = Math.min(from, to);
  const passEdge = (0.45 * lower) / from;
  const stopEdge = ((to > from ? 0.55 : 0.5) * lower) / from;
  const cutoff = (passEdge + stopEdge) / 2;
  const beta = 0.1102 * (ATTENUATION - 8.7);
  const half = Math.max(1, Math.ceil((ATTENUATION - 7.95) / (2.285 * 2 * Math.PI * (stopEdge - passEdge)) / 2));
  // taps per row: a multiple of 8 (the SIMD loop takes 8 at a time); the extra ones weigh nothing
  const width = Math.ceil((2 * half) / 8) * 8;

  const bessel0 = (x) => {
    let sum = 1;
    let term = 1;
    for (let k = 1; k < 500 && term > sum * 1e-17; ++k) {
      term *= (x * x) / (4 * k * k);
      sum += term;
    }
    return sum;
  };
  const windowScale = 1 / bessel0(beta);
  // the weight of the input sample at distance t (in input samples) from the wanted position
  const weight = (t) => {
    const r = t / half;
    if (r <= -1 || r >= 1) return 0;
    const x = 2 * cutoff * t;
    const sinc = x === 0 ? 1 : Math.sin(Math.PI * x) / (Math.PI * x);
    return sinc * bessel0(beta * Math.sqrt(1 - r * r)) * windowScale;
  };

  // Position n * from / to = whole + phase / phases input samples. With few enough phases each
  // has its own row of weights; otherwise rows sit on a grid of 512 and each frame's weights are
  // interpolated between its two nearest rows.
  const gcd = (a, b) => (b === 0 ? a : gcd(b, a % b));
  const common = gcd(from, to);
  const phases = to / common;
  const step = from / common;
  const exact = phases <= 1024;
  const rows = exact ? phases : 512;
  const table = new Float32Array((rows + 1) * width);
  const row = new Float64Array(width);
  for (let r = 0; r <= rows; ++r) {
    // tap j reads input sample whole - half + 1 + j, at distance r / rows + half - 1 - j
    let sum = 0;
    for (let j = 0; j < 2 * half; ++j) sum += row[j] = weight(r / rows + half - 1 - j);
    // each row sums to one, so that a constant signal stays exactly as it is
    for (let j = 0; j < 2 * half; ++j) table[r * width + j] = row[j] / sum;
  }
  const wholeStep = Math.floor(step / phases);
  const phaseStep = step % phases;

  // The SIMD kernels: exact(out, count, table, rowBytes, input, phase, phases, wholeStepBytes,
  // phaseStep) writes count frames, each the dot product of its phase's row with the input from its
  // first tap, stepping on from frame to frame. blended(..., rows) does the same with the two rows
  // around phase / phases on the grid, weighted by where it falls between them. Built here, byte by
  // byte, so that they need no file.
  const simdKernels = () => {
    if (!simd || typeof WebAssembly !== 'object' || phases * rows >= 2 ** 31) return null;
    const get = (i) => [0x20, i];
    const set = (i) => [0x21, i];
    const tee = (i) => [0x22, i];
    const int = (n) => [0x41, n];
    const uleb = (n) => {
      const out = [];
      do { out.push((n & 0x7f) | (n > 0x7f ? 0x80 : 0)); n >>>= 7; } while (n);
      return out;
    };
    const [OUT, COUNT, TABLE, ROW, INPUT, PHASE, PHASES, WHOLE_STEP, PHASE_STEP, ROWS, END, WEIGHTS, J, OTHER, POSITION] =
      Array.from({ length: 15 }, (_, i) => i);
    const [SUM, SUM2, X] = [15, 16, 17];
    const load = (offset = 0) => [0xfd, 0x00, 0x02, offset];
    const add = [0xfd, 0xe4, 0x01];
    const multiply = [0xfd, 0xe6, 0x01];
    const zero = [0xfd, 0x0c, ...new Array(16).fill(0)];
    const total = (sum) => [...get(sum), 0xfd, 0x1f, 0, ...get(sum), 0xfd, 0x1f, 1, 0x92, ...get(sum), 0xfd, 0x1f, 2,
      ...get(sum), 0xfd, 0x1f, 3, 0x92, 0x92];
    const at = (base) => [...get(base), ...get(J), 0x6a];
    // the frame loop around one frame's work, then the step to the next frame's input and phase
    const frames = (work) => [
      ...get(OUT), ...get(COUNT), ...int(2), 0x74, 0x6a, ...set(END),
      0x02, 0x40, 0x03, 0x40,
      ...get(OUT), ...get(END), 0x4f, 0x0d, 1,
      ...work,
      ...get(OUT), ...int(4), 0x6a, ...set(OUT),
      ...get(INPUT), ...get(WHOLE_STEP), 0x6a, ...set(INPUT),
      ...get(PHASE), ...get(PHASE_STEP), 0x6a, ...tee(PHASE), ...get(PHASES), 0x4f,
      0x04, 0x40, ...get(PHASE), ...get(PHASES), 0x6b, ...set(PHASE), ...get(INPUT), ...int(4), 0x6a, ...set(INPUT), 0x0b,
      0x0c, 0,
      0x0b, 0x0b, 0x0b,
    ];
    const exactBody = frames([
      ...get(TABLE), ...get(PHASE), ...get(ROW), 0x6c, 0x6a, ...set(WEIGHTS),
      ...zero, ...set(SUM), ...zero, ...set(SUM2), ...int(0), ...set(J),
      0x03, 0x40,
      ...get(SUM), ...at(WEIGHTS), ...load(), ...at(INPUT), ...load(), ...multiply, ...add, ...set(SUM),
      ...get(SUM2), ...at(WEIGHTS), ...load(16), ...at(INPUT), ...load(16), ...multiply, ...add, ...set(SUM2),
      ...get(J), ...int(32), 0x6a, ...tee(J), ...get(ROW), 0x49, 0x0d, 0,
      0x0b,
      ...get(SUM), ...get(SUM2), ...add, ...set(SUM),
      ...get(OUT), ...total(SUM), 0x38, 0x02, 0x00,
    ]);
    const blendedBody = frames([
      // row = phase * rows / phases, the rest of that division gives the blend
      ...get(PHASE), ...get(ROWS), 0x6c, ...tee(POSITION), ...get(PHASES), 0x6e, ...tee(OTHER),
      ...get(ROW), 0x6c, ...get(TABLE), 0x6a, ...tee(WEIGHTS), ...get(ROW), 0x6a, ...set(OTHER),
      ...zero, ...set(SUM), ...zero, ...set(SUM2), ...int(0), ...set(J),
      0x03, 0x40,
      ...at(INPUT), ...load(), ...set(X),
      ...get(SUM), ...at(WEIGHTS), ...load(), ...get(X), ...multiply, ...add, ...set(SUM),
      ...get(SUM2), ...at(OTHER), ...load(), ...get(X), ...multiply, ...add, ...set(SUM2),
      ...get(J), ...int(16), 0x6a, ...tee(J), ...get(ROW), 0x49, 0x0d, 0,
      0x0b,
      ...get(OUT), ...total(SUM),
      ...total(SUM2), ...total(SUM), 0x93,
      ...get(POSITION), ...get(PHASES), 0x70, 0xb3, ...get(PHASES), 0xb3, 0x95,
      0x94, 0x92, 0x38, 0x02, 0x00,
    ]);
    const code = (locals, body) => {
      const content = [...locals, ...body];
      return [...uleb(content.length), ...content];
    };
    const section = (id, content) => [id, ...uleb(content.length), ...content];
    const name = (text) => [text.length, ...Array.from(text, (c) => c.charCodeAt(0))];
    const bytes = new Uint8Array([0, 0x61, 0x73, 0x6d, 1, 0, 0, 0,
      ...section(1, [1, 0x60, 10, ...new Array(10).fill(0x7f), 0]),
      ...section(3, [2, 0, 0]),
      ...section(5, [1, 0, 1]),
      ...section(7, [3, ...name('memory'), 2, 0, ...name('exact'), 0, 0, ...name('blended'), 0, 1]),
      ...section(10, [2, ...code([2, 5, 0x7f, 2, 0x7b], exactBody), ...code([2, 5, 0x7f, 3, 0x7b], blendedBody)]),
    ]);
    try {
      if (!WebAssembly.validate(bytes)) return null;
      return new WebAssembly.Instance(new WebAssembly.Module(bytes)).exports;
    } catch {
      return null;
    }
  };

  const kernel = simdKernels();
  if (kernel) {
    // Blocks of output frames: the input they read is copied (with silence past either end) into
    // the kernel's memory after the table, and their frames come back out of it.
    const perFrame = step / phases;
    const block = Math.max(1, Math.min(65536, Math.floor((1 << 20) / perFrame)));
    const span = Math.ceil(block * perFrame) + width + 2;
    const inputAt = table.byteLength;
    const outAt = inputAt + span * 4;
    const pages = Math.ceil((outAt + block * 4) / 65536);
    kernel.memory.grow(pages - kernel.memory.buffer.byteLength / 65536);
    const memory = kernel.memory.buffer;
    new Float32Array(memory, 0, table.length).set(table);
    const input = new Float32Array(memory, inputAt, span);
    const output = new Float32Array(memory, outAt, block);
    for (let start = 0; start < outFrames; start += block) {
      const count = Math.min(block, outFrames - start);
      const whole = Math.floor((start * step) / phases);
      const phase = start * step - whole * phases;
      const first = whole - half + 1;
      const needed = Math.floor(((start + count - 1) * step) / phases) - whole + width;
      for (let c = 0; c < channels.length; ++c) {
        const source = channels[c];
        const from0 = Math.max(0, first);
        const to0 = Math.min(frames, first + needed);
        input.fill(0, 0, needed);
        if (to0 > from0) input.set(source.subarray(from0, to0), from0 - first);
        (exact ? kernel.exact : kernel.blended)(outAt, count, 0, width * 4, inputAt, phase, phases, wholeStep * 4, phaseStep, rows);
        result[c].set(count === block ? output : output.subarray(0, count), start);
      }
    }
    return result;
  }

  const blended = new Float32Array(width);
  let whole = 0;
  let phase = 0;
  for (let n = 0; n < outFrames; ++n) {
    let weights = table;
    let offset = phase * width;
    if (!exact) {
      const position = (phase / phases) * rows;
      const r = Math.min(rows - 1, Math.floor(position));
      const blend = position - r;
      for (let j = 0, a = r * width, b = a + width; j < width; ++j) blended[j] = table[a + j] + blend * (table[b + j] - table[a + j]);
      weights = blended;
      offset = 0;
    }
    const first = whole - half + 1;
    const begin = first < 0 ? -first : 0;
    const end = first + width > frames ? frames - first : width;
    for (let c = 0; c < channels.length; ++c) {
      const input = channels[c];
      let sum = 0;
      for (let j = begin; j < end; ++j) sum += weights[offset + j] * input[first + j];
      result[c][n] = sum;
    }
    whole += wholeStep;
    phase += phaseStep;
    if (phase >= phases) {
      phase -= phases;
      whole += 1;
    }
  }
  return result;
}
