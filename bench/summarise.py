#!/usr/bin/env python3
"""Prints the figures of bench/run.sh from Google Benchmark's JSON files in one folder:
spectral.json (transform, spectral frame), render.json (real-time factors), blocks.json (whole
blocks through the block loop, chords started in one block). With repetitions, each figure is
the median over them; every ratio is taken between figures of the same run."""
import json
import os
import statistics
import sys

RATE = 48000.0
TYPES = ("Crossfade", "Spectral", "Vocoder", "Granular", "Rhythmic")
BLOCKS = (32, 64, 128, 512)
CASES = (("Held", "Morph held"), ("MorphWithin", "Morph ramp, in one transition"),
         ("MorphAcross", "Morph ramp, all transitions"), ("TempoRamp", "tempo ramp"),
         ("BendRamp", "pitch bend ramp"), ("NoteEach", "a note start every block"),
         ("HeldSync", "Sync to song: held"), ("TempoSync", "Sync to song: tempo ramp"))


def load(folder, name):
    """run name -> {field: value}: the median aggregate if there is one, else the run itself."""
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return {}
    runs, medians = {}, {}
    for b in json.load(open(path))["benchmarks"]:
        if "error_message" in b:
            print(f"{b['run_name']}: {b['error_message']}", file=sys.stderr)
            continue
        if b.get("run_type") == "aggregate":
            if b["aggregate_name"] == "median":
                medians[b["run_name"]] = b
        else:
            runs.setdefault(b["run_name"], []).append(b)
    figures = dict(medians)
    for name, entries in runs.items():
        if name not in figures:
            figures[name] = {k: statistics.median(e[k] for e in entries)
                             for k, v in entries[0].items() if isinstance(v, (int, float))}
            figures[name]["time_unit"] = entries[0].get("time_unit", "ns")
    return figures


def nanoseconds(entry):
    return entry["real_time"] * {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[entry["time_unit"]]


def find(figures, prefix):
    """The one figure whose run name starts with prefix (the block cases carry suffixes)."""
    for name, entry in figures.items():
        if name.startswith(prefix):
            return entry
    return None


def print_transforms(spectral):
    if "TransformFftw" not in spectral:
        return
    print("2048-point transform, ns, and against FFTW")
    fftw = nanoseconds(spectral["TransformFftw"])
    for label, name in (("plain", "TransformPlain"), ("fast", "TransformFast"), ("FFTW", "TransformFftw")):
        ns = nanoseconds(spectral[name])
        print(f"  {label:6s} {ns:9.0f}   {ns / fftw:5.2f} x FFTW")
    hop_ns = 512 / RATE * 1e9
    print("One spectral frame, us: the engine's, the same frame on FFTW's transforms, their ratio, frame / hop")
    for label, arg in (("Spectral", 1), ("Vocoder", 2)):
        e, f = nanoseconds(spectral[f"SpectralFrameEngine/{arg}"]), nanoseconds(spectral[f"SpectralFrameFftw/{arg}"])
        print(f"  {label:8s} {e / 1e3:7.1f}   FFTW {f / 1e3:7.1f}   {e / f:4.2f} x   {e / hop_ns:6.4f}")


def print_realtime(render):
    if not render:
        return None
    print("Real-time factor at 48 kHz (seconds of audio per second of work), Sync to song through the")
    print("three transitions; played: the block loop at 512 frames, chords held; the cost of one voice of a")
    print("chord against one voice alone in brackets; bent: the chord of 8 while the bend sweeps over its")
    print("range every 2 s; offline: the render (it reads the sources as playback does)")
    print(f"  {'type':9s} {'1 voice':>8s} {'8 voices':>16s} {'16 voices':>16s} {'8 bent':>16s} {'offline':>9s}")
    factors = {}
    for i, label in enumerate(TYPES):
        rt = {v: render.get(f"Played/type:{i}/voices:{v}/bend:0/real_time", {}).get("realtime") for v in (1, 8, 16)}
        bent = render.get(f"Played/type:{i}/voices:8/bend:1/real_time", {}).get("realtime")
        offline = render.get(f"OfflineRender/type:{i}/real_time", {}).get("realtime")
        factors[label] = (rt[1], offline)
        cells = [f"{rt[1]:8.1f}" if rt[1] else f"{'-':>8s}"]
        for v, figure in ((8, rt[8]), (16, rt[16]), (8, bent)):
            cells.append(f"{figure:8.1f} ({rt[1] / (figure * v):4.2f} x)" if figure and rt[1] else f"{'-':>16s}")
        cells.append(f"{offline:9.1f}" if offline else f"{'-':>9s}")
        print(f"  {label:9s} " + " ".join(cells))
    return factors


def print_reading(render):
    reads = [(name, entry) for name, entry in render.items() if name.startswith("ReadSource/")]
    if not reads:
        return
    print("One stereo source read through the band-limited kernel alone, million frames per second")
    labels = {"1000000": "step 1 (whole frames)", "250000": "step 0.25", "459375": "22,050 Hz at 48 kHz",
              "999000": "step 0.999", "1498307": "a fifth up", "4000000": "two octaves up"}
    for name, entry in reads:
        step = name.split(":")[1].split("/")[0]
        print(f"  {labels.get(step, step):22s} {entry['frames'] / 1e6:8.1f}")
    bent = render.get("ReadSourceBent/real_time")
    if bent:
        print(f"  {'bent 0.97 to 1.03':22s} {bent['frames'] / 1e6:8.1f}")


def block_cell(entry, held):
    if entry is None:
        return f"{'-':>27s}"
    mean, p999, duration = entry["mean_us"], entry["p999_us"], entry["block_us"]
    ratio = f"{mean / held['mean_us']:5.2f}x" if held is not None and entry is not held else "      "
    return f"{mean:7.1f} {ratio} {p999:7.1f} {100 * p999 / duration:3.0f}%"


def print_blocks(blocks):
    print("Whole blocks through the block loop (the host's change, MIDI and the render timed together),")
    print("one voice, Free timing unless said: mean us, x the held case, 99.9th percentile us and its")
    print("share of the block's duration")
    for type_name in TYPES:
        print(f"  {type_name}")
        header = "".join(f"{f'{b} frames ({b / RATE * 1e6:.0f} us)':>28s}" for b in BLOCKS)
        print(f"    {'':30s}{header}")
        for case, label in CASES:
            cells = []
            for b in BLOCKS:
                entry = find(blocks, f"BlockLoop/{case}/{type_name}/{b}/")
                held = find(blocks, f"BlockLoop/{'HeldSync' if case == 'TempoSync' else 'Held'}/{type_name}/{b}/")
                cells.append(" " + block_cell(entry, held))
            print(f"    {label:30s}" + "".join(cells))


def print_chords(blocks):
    print("A chord pressed in one block, eight voices, Free timing: the block's time against one key's")
    print("(the mean of the chord's keys pressed one at a time) and against the block's duration (us)")
    print(f"  {'type':9s} {'block':>5s} {'1 key':>8s} {'8 keys':>8s} {'8 / 1':>6s} {'of block':>8s}")
    for type_name in TYPES:
        for b in (64, 128):
            one, eight = find(blocks, f"ChordStart/1/{type_name}/{b}/"), find(blocks, f"ChordStart/8/{type_name}/{b}/")
            if one and eight:
                print(f"  {type_name:9s} {b:5d} {one['mean_us']:8.1f} {eight['mean_us']:8.1f} "
                      f"{eight['mean_us'] / one['mean_us']:6.2f} {100 * eight['mean_us'] / eight['block_us']:7.0f}%")


def verdict(ok):
    return "holds" if ok else "FAILS"


def print_goals(blocks, factors):
    """The goals the engine is held to, each with this run's figure."""
    print("Goals, this run")
    held = find(blocks, "BlockLoop/Held/Spectral/32/")
    if held:
        print("  Spectral, Free timing, 32-frame blocks, one voice (x Morph held; 99.9th percentile of 667 us):")
        for case, label, limit in (("MorphWithin", "Morph ramp within a transition", 1.5),
                                   ("MorphAcross", "Morph ramp across all transitions", 6.0),
                                   ("TempoRamp", "tempo ramp", 6.0), ("BendRamp", "pitch bend ramp", 6.0)):
            entry = find(blocks, f"BlockLoop/{case}/Spectral/32/")
            if not entry:
                continue
            ratio, share = entry["mean_us"] / held["mean_us"], entry["p999_us"] / entry["block_us"]
            ok = ratio <= limit and (limit == 1.5 or share <= 0.4)
            extra = "" if limit == 1.5 else f", 99.9th percentile {100 * share:.0f} % (<= 40 %)"
            print(f"    {label:34s} {ratio:5.2f} x (<= {limit})" + extra + f"  {verdict(ok)}")
    for b in (64, 128):
        one, eight = find(blocks, f"ChordStart/1/Spectral/{b}/"), find(blocks, f"ChordStart/8/Spectral/{b}/")
        if one and eight:
            ratio, share = eight["mean_us"] / one["mean_us"], eight["mean_us"] / eight["block_us"]
            within = f" (<= 100 %)  {verdict(ratio <= 8.5 and share <= 1.0)}" if b == 128 else f"  {verdict(ratio <= 8.5)}"
            print(f"  eight-key Spectral chord in one {b}-frame block: {ratio:4.2f} x one key (<= 8.5), "
                  f"{100 * share:.0f} % of the block" + within)
    if factors:
        for label, goal in (("Spectral", 250.0), ("Vocoder", 200.0)):
            played = factors[label][0]
            if played:
                print(f"  {label} played, one voice: {played:.0f} x real time (>= {goal:.0f})  {verdict(played >= goal)}")
        offline = factors["Crossfade"][1]
        if offline:
            print(f"  Crossfade offline render: {offline:.0f} x real time (>= 150)  {verdict(offline >= 150.0)}")


def main():
    folder = sys.argv[1]
    spectral, render, blocks = (load(folder, n) for n in ("spectral.json", "render.json", "blocks.json"))
    print_transforms(spectral)
    factors = print_realtime(render)
    if render:
        print_reading(render)
    if blocks:
        print_blocks(blocks)
        print_chords(blocks)
    print_goals(blocks, factors)


main()
