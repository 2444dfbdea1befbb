#!/bin/sh
# Builds the benchmarks in build-bench, runs them pinned to one core and prints the figures:
# the transform against FFTW, one spectral frame against the same frame on FFTW, and the
# engine's render speed per transition type as a real-time factor.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-bench"
reps=${BENCH_REPETITIONS:-5}
core=${BENCH_CORE:-1}

cmake -S "$root" -B "$build" -DTOLVANE_BENCH=ON -DTOLVANE_PLUGIN=OFF -DTOLVANE_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tolvane_spectral_bench
render_built=1
cmake --build "$build" -j2 --target tolvane_render_bench || render_built=0

results="$build/bench-results"
mkdir -p "$results"
common="--benchmark_repetitions=$reps --benchmark_report_aggregates_only=true --benchmark_format=json"
# shellcheck disable=SC2086
taskset -c "$core" "$build/bench/tolvane_spectral_bench" $common >"$results/spectral.json"
if [ "$render_built" = 1 ]; then
    # shellcheck disable=SC2086
    taskset -c "$core" "$build/bench/tolvane_render_bench" $common >"$results/render.json"
else
    rm -f "$results/render.json"
    echo "render benchmark not built: the engine does not link yet" >&2
fi

python3 - "$results" <<'PY'
import json, os, sys

folder = sys.argv[1]
stats = {}
for name in ("spectral.json", "render.json"):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        continue
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") != "aggregate":
            continue
        scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        entry = stats.setdefault(b["run_name"], {})
        entry[b["aggregate_name"]] = {"ns": b["real_time"] * scale, "realtime": b.get("realtime")}

def ns(name, agg):
    return stats[name][agg]["ns"]

print("2048-point transform, ns (min / median)")
for label, name in (("plain", "TransformPlain"), ("fast", "TransformFast"), ("FFTW", "TransformFftw")):
    print(f"  {label:6s} {ns(name, 'min'):10.0f} / {ns(name, 'median'):10.0f}")
for label, name in (("fast / FFTW", "TransformFast"), ("plain / FFTW", "TransformPlain")):
    print(f"  {label:13s} {ns(name, 'min') / ns('TransformFftw', 'min'):5.2f} / "
          f"{ns(name, 'median') / ns('TransformFftw', 'median'):5.2f}")

hop_ns = 512 / 48000 * 1e9
print("One spectral frame, us (min / median), and engine / FFTW-built frame")
for label, arg in (("Spectral", 1), ("Vocoder", 2)):
    e, f = f"SpectralFrameEngine/{arg}", f"SpectralFrameFftw/{arg}"
    print(f"  {label:8s} engine {ns(e, 'min') / 1e3:7.1f} / {ns(e, 'median') / 1e3:7.1f}"
          f"   FFTW {ns(f, 'min') / 1e3:7.1f} / {ns(f, 'median') / 1e3:7.1f}"
          f"   ratio {ns(e, 'min') / ns(f, 'min'):4.2f} / {ns(e, 'median') / ns(f, 'median'):4.2f}"
          f"   frame / hop {ns(e, 'median') / hop_ns:6.4f}")

if any(k.startswith("Render/") for k in stats):
    print("Engine render, real-time factor at 48 kHz, 512-frame blocks (median / slowest run)")
    for title, bench in (("sources at 48 kHz", "Render"), ("sources at 22,050 Hz", "RenderResampled"),
                         ("sources at 48 kHz a fifth up", "RenderFifthUp")):
        print(f"  {title}")
        for label, arg in (("Crossfade", 0), ("Spectral", 1), ("Vocoder", 2), ("Granular", 3), ("Rhythmic", 4)):
            name = f"{bench}/type:{arg}/real_time"
            if name in stats:
                print(f"    {label:9s} {stats[name]['median']['realtime']:9.1f} / {stats[name]['min']['realtime']:9.1f}")

reads = [(k, v) for k, v in stats.items() if k.startswith("ReadSource/")]
if reads:
    print("One stereo source read alone through the kernel, million frames per second (median)")
    labels = {"1000000": "step 1 (whole frames)", "250000": "step 0.25", "459375": "22,050 Hz at 48 kHz",
              "999000": "step 0.999", "1498307": "a fifth up", "4000000": "two octaves up"}
    for key, entry in reads:
        step = key.split(":")[1].split("/")[0]
        print(f"  {labels.get(step, step):22s} {512 / entry['median']['ns'] * 1e3:8.1f}")

# The slowest audio block while Morph moves every block in Free timing.
runs = {}
path = os.path.join(folder, "render.json")
if os.path.exists(path):
    for b in json.load(open(path))["benchmarks"]:
        if b["run_name"].startswith("MorphEveryBlock/") and b.get("run_type") == "aggregate":
            entry = runs.setdefault(b["run_name"], {})
            entry[b["aggregate_name"]] = b
if runs:
    print("Morph moved every block (Free timing), us per block: slowest / 99.9th percentile / mean / block duration")
    names = {"0": "Crossfade", "1": "Spectral", "2": "Vocoder"}
    for key, entry in sorted(runs.items()):
        parts = dict(p.split(":") for p in key.split("/")[1:] if ":" in p)
        print(f"  {names.get(parts['type'], parts['type']):9s} {int(parts['block']):4d} frames "
              f"{entry['max']['slowest_us']:8.1f} / {entry['max']['p999_us']:7.1f} / {entry['mean']['mean_us']:7.1f} / "
              f"{entry['mean']['block_us']:7.1f}")
PY

# A long sound arriving from the page in parts: time and peak memory.
if cmake --build "$build" -j2 --target tolvane_incoming_sample_bench >/dev/null; then
    taskset -c "$core" "$build/bench/tolvane_incoming_sample_bench"
fi
