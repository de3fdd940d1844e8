#!/usr/bin/env python3
"""Writes bench/RESULTS.md or bench/MOVING-LIGHTS.md from Google Benchmark's JSON.

  report.py results OUT.md --import IMPORT.json --frames DIR [--notes NOTES.md] [--gltf-import THREADS:FILE]...
            [--picture VARIANT:LIGHTS:NOW.ppm:VARIANT.ppm]... [--callgrind VARIANT:LIGHTS:FRAMES:FILE]...
            [--bench SOURCE:FILE]...
  report.py moving OUT.md --bench SOURCE:FILE...

--bench names the JSON of one process of another benchmark binary by what ran
(several files may share a source); its thread setting is in the file.

The verdicts come from TARGETS below, one line each: what the target says, the
figure, the figure it is held against (or none, for a bound in milliseconds),
and the bound. A figure that a run lacks (a benchmark filtered out, a baseline
not built) leaves its row out. Every ratio is between figures of the same run.
"""

import argparse
import json
import math
import pathlib
import statistics
from collections import defaultdict, namedtuple

LIGHTS = (2, 32, 300)
NAN = float("nan")


def ms(entry, time="real_time"):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry["time_unit"]]
    return entry[time] * scale


def benchmark_key(run_name, parts):
    """The first `parts` components of a benchmark's name, or with None the
    name less the library's own components (real_time, min_time:1.000)."""
    components = run_name.split("/")
    if parts is None:
        return "/".join(c for c in components if ":" not in c and not c.endswith("_time"))
    return "/".join(components[:parts])


def by_name(doc, parts):
    """Benchmark entries by their names' keys (benchmark_key): the median
    aggregate where the benchmark was repeated, else its one run."""
    found, from_median = {}, set()
    for b in doc["benchmarks"]:
        if "error_occurred" in b:
            continue
        median = b.get("run_type") == "aggregate" and b.get("aggregate_name") == "median"
        if not median and b.get("run_type", "iteration") != "iteration":
            continue
        key = benchmark_key(b["run_name"], parts)
        if median or key not in from_median:
            found[key] = b
            if median:
                from_median.add(key)
    return found


def field_of(entry, field):
    """A figure of an entry: "ms" its real time, "cpu_ms" the CPU time of its
    thread, in milliseconds, or one of its counters."""
    if field in ("ms", "cpu_ms"):
        return ms(entry, "real_time" if field == "ms" else "cpu_time")
    return entry.get(field, NAN)


class Run:
    """Every figure of one run of scripts/bench.sh."""

    def __init__(self, import_doc, frame_docs, gltf_docs, pictures, callgrind, bench_docs=()):
        self.import_doc = import_doc
        self.imports = by_name(import_doc, 3) if import_doc else {}
        self.gltf_docs = gltf_docs  # threads -> document
        self.gltf = {threads: by_name(doc, 3) for threads, doc in gltf_docs.items()}
        self.frames = defaultdict(lambda: defaultdict(list))  # (variant, threads) -> name -> entries
        for doc in frame_docs:
            context = doc["context"]
            key = (context.get("variant", "now"), context.get("rasteriser_threads", "all"))
            for name, entry in by_name(doc, 2).items():
                self.frames[key][name].append(entry)
        self.bench = defaultdict(dict)  # (source, threads) -> name -> entry
        for source, doc in bench_docs:
            self.bench[(source, doc["context"].get("rasteriser_threads", "all"))].update(by_name(doc, None))
        self.bench_contexts = {source: doc["context"] for source, doc in bench_docs}
        documents = frame_docs + [import_doc] + list(gltf_docs.values()) + [doc for _, doc in bench_docs]
        self.context = next((d["context"] for d in documents if d), {})
        self.pictures = pictures
        self.callgrind = callgrind

    def frame(self, variant, threads, name, field="ms"):
        """The median over the processes that ran `name`."""
        entries = self.frames.get((variant, threads), {}).get(name)
        return statistics.median(field_of(e, field) for e in entries) if entries else NAN

    def threads(self):
        return sorted({t for (_, t) in self.frames} | {t for (_, t) in self.bench}, key=threads_order)

    def benched(self, source, threads, name, field="ms"):
        entry = self.bench.get((source, threads), {}).get(name)
        return field_of(entry, field) if entry else NAN

    def imported(self, name, field="ms"):
        entry = self.imports.get(name)
        return field_of(entry, field) if entry else NAN

    def gltf_imported(self, threads, name):
        entry = self.gltf.get(threads, {}).get(name)
        return ms(entry) if entry else NAN

    def gltf_files(self):
        names = {n.split("/")[2] for runs in self.gltf.values() for n in runs}
        return sorted(names)

    def context_list(self, prefix):
        return [k[len(prefix):] for k in (self.import_doc or {}).get("context", {}) if k.startswith(prefix)]


# Figures: functions of the run and the case (threads, input file or scene) that give one number.

def frame(name, field="ms", variant="now"):
    return lambda run, threads: run.frame(variant, threads, name, field)


def lighting(lights, variant="now"):
    """The lighting pass with the building of its tile lists, which the frame does before its passes."""
    def figure(run, threads):
        lists = run.frame(variant, threads, f"TileLists/{lights}")
        return run.frame(variant, threads, f"FramePasses/{lights}", "lighting_ms") + (0 if math.isnan(lists) else lists)
    return figure


def lighting_floor(run, threads):
    """The 2-light pass plus what the 300 lights' terms add: the pass if finding its lights cost nothing."""
    def terms(lights):
        return lighting(lights)(run, threads) - lighting(lights, "no-light-terms")(run, threads)
    return lighting(2)(run, threads) + terms(300) - terms(2)


def bulb_floor(run, threads):
    """The 300-light bulb pass's primitives at the rates the pass shows at 32 lights, with nothing for what
    grows beyond them: per bulb triangle from its bulbs alone (range spheres hidden) from 2 to 32 lights, per
    sphere segment from what the spheres add at 32."""
    def pass_of(variant, lights, field):
        return run.frame(variant, threads, f"FramePasses/{lights}", field)
    def bare(lights, field):
        return pass_of("no-range-spheres", lights, field)
    per_triangle = quotient(bare(32, "bulbs_ms") - bare(2, "bulbs_ms"), bare(32, "bulb_triangles") - bare(2, "bulb_triangles"))
    per_segment = quotient(pass_of("now", 32, "bulbs_ms") - bare(32, "bulbs_ms"), pass_of("now", 32, "sphere_segments"))
    return per_triangle * pass_of("now", 300, "bulb_triangles") + per_segment * pass_of("now", 300, "sphere_segments")


def imported(importer, field="ms"):
    return lambda run, file: run.imported(f"Import/{importer}/{file}", field)


def first_frame(variant, cpus):
    return lambda run, scene: run.imported(f"FirstFrame/{variant}_{cpus}_cpus/{scene}")


def fastest_other_exact_map(run, file):
    others = ["OrderedHash32", "UnorderedValues", "FlatKeys"]
    exact = [run.imported(f"Dedup/{m}/{file}") for m in others if run.imported(f"Dedup/{m}/{file}", "merged") == 0]
    return min(exact) if exact else NAN


def gltf_imported(importer):
    return lambda run, case: run.gltf_imported(case[0], f"GltfImport/{importer}/{case[1]}")


def outside_driver(lights):
    return lambda run, _: run.callgrind.get(("now", lights), {}).get("outside", NAN)


def benched(source, name, field="ms"):
    """A figure of another benchmark binary's run in the case's thread setting."""
    return lambda run, threads: run.benched(source, threads, name, field)


def started(program):
    """The start-up of one program on the case's model (bench/startup.sh)."""
    return lambda run, case: run.benched(case[0], case[1], f"Startup/{program}/{case[2]}")


# A target: what it says ({} takes the case), over which cases, the figure, the figure it is held against, and
# the bound on their ratio; with nothing to hold it against (None), the bound is on the figure itself, in
# milliseconds. Cases: "threads" (each rasteriser-thread setting of the runs), "all threads" (only the setting
# with all of them), "inputs" (each OBJ file of the import benchmark), "scenes" (each large scene), "gltf files"
# (each glTF file of the glTF import benchmark in each thread setting), a source of bench/startup.sh's runs
# ("startup" for the models without textures, "startup-textured"; each model in each thread setting), or None
# (once).
Target = namedtuple("Target", "says over figure against relation bound")

TARGETS = [Target(*t) for t in [
    ("parseOBJ within 1.3x of the bare parse (LoadObj), {}", "inputs", imported("parseOBJ"), imported("tinyobj_LoadObj"), "<=", 1.3),
    ("parseOBJ at least 2x faster than Assimp, {}", "inputs", imported("assimp_ReadFile"), imported("parseOBJ"), ">=", 2.0),
    ("FlatTagged de-duplication no slower than the fastest other map that never merges, on the 1M mesh", None,
     lambda run, _: run.imported("Dedup/FlatTagged/generated-1M"),
     lambda run, _: fastest_other_exact_map(run, "generated-1M"), "<=", 1.0),
    ("describeGltf at most half Assimp's time, {}", "gltf files",
     gltf_imported("describeGltf"), gltf_imported("assimp_ReadFile"), "<=", 0.5),
    ("first frame of the large scene {} at most 0.35x of the one-thread import's, all CPUs", "scenes",
     first_frame("now", "all"), first_frame("one_thread", "all"), "<=", 0.35),
    ("first frame of the large scene {} no slower than the one-thread import's, 2 CPUs", "scenes",
     first_frame("now", "2"), first_frame("one_thread", "2"), "<=", 1.0),
    ("300-light frame at most 3x the 2-light frame, {}", "threads", frame("Frame/300"), frame("Frame/2"), "<=", 3.0),
    ("300-light frame at most 2x the 2-light frame, {}", "threads", frame("Frame/300"), frame("Frame/2"), "<=", 2.0),
    ("lighting pass with its tile lists at 300 lights within 2x of its time at 2, {}", "threads",
     lighting(300), lighting(2), "<=", 2.0),
    ("lighting pass's floor at 300 lights (no cost to find the lights) against its time at 2, {}", "threads",
     lighting_floor, lighting(2), "<=", 2.0),
    ("lighting pass with tile lists built by the compute shader against the CPU's, 300 lights, {}", "threads",
     lighting(300, "gpu-tile-lists"), lighting(300), "<=", 1.0),
    ("bulb pass at 300 lights within 3x of its time at 2, {}", "threads",
     frame("FramePasses/300", "bulbs_ms"), frame("FramePasses/2", "bulbs_ms"), "<=", 3.0),
    ("bulb pass at most a fifth of the 300-light frame, {}", "threads",
     frame("FramePasses/300", "bulbs_ms"), frame("FramePasses/300"), "<=", 0.2),
    ("bulb pass at 300 lights no slower than the lighting pass at 300, {}", "threads",
     frame("FramePasses/300", "bulbs_ms"), lighting(300), "<=", 1.0),
    ("bulb pass's primitives at 300 lights, at its rates at 32, against the lighting pass at 300, {}", "threads",
     bulb_floor, lighting(300), "<=", 1.0),
    ("bulb pass with the range spheres traced over the tile lists against the segments', 300 lights, {}", "threads",
     frame("FramePasses/300", "bulbs_ms", "screen-spheres"), frame("FramePasses/300", "bulbs_ms"), "<=", 1.0),
    ("300-light frame with the range spheres traced over the tile lists at most 3x the 2-light frame, {}", "threads",
     frame("Frame/300", variant="screen-spheres"), frame("Frame/2"), "<=", 3.0),
    ("300-light frame with the range spheres hidden (the markers' floor) at most 3x the 2-light frame, {}", "threads",
     frame("Frame/300", variant="no-range-spheres"), frame("Frame/2"), "<=", 3.0),
    ("instructions per frame outside the driver, 300 lights within 2x of 2 lights", None,
     outside_driver(300), outside_driver(2), "<=", 2.0),
    ("lit frame at 4,094 lights at most 2x the lit frame at 298, {}", "threads",
     benched("moving-lights", "MovingPool/4094"), benched("moving-lights", "MovingLights/298"), "<=", 2.0),
    ("building the tile lists at 4,094 lights at most 2 ms of CPU a frame, {}", "all threads",
     benched("moving-lights", "ListBuilding/4094", "cpu_ms"), None, "<=", 2.0),
    ("lit frame at 298 lights with the depth culling at most 0.8x the lists without it, {}", "threads",
     benched("moving-lights", "MovingLights/298"), benched("moving-lights-flat", "MovingLights/298"), "<=", 0.8),
    ("still lit frame at 298 lights with exact tile lists, the floor of any tile culling, at most 0.8x the "
     "footprints' lists in the same process, {}", "threads",
     benched("moving-lights-exact", "StillLights/298"), benched("moving-lights-exact", "StillUnculled/298"), "<=", 0.8),
    ("the glTF scene's 300-light frame with metallic-roughness materials at most 1.3x with Blinn-Phong, {}", "threads",
     benched("gltf-scene", "FrameShadedAs/1"), benched("gltf-scene", "FrameShadedAs/0"), "<=", 1.3),
    ("tone mapping and encoding at most 0.1x the lighting pass at 2 lights, the glTF scene, {}", "threads",
     benched("gltf-scene", "ToneMapShare/2", "tone_map_ms"), benched("gltf-scene", "ToneMapShare/2", "lighting_ms"),
     "<=", 0.1),
    ("prefiltering a 1024 x 512 .hdr at most 150 ms, {}", "all threads",
     benched("environment", "EnvironmentFromFile"), None, "<=", 150.0),
    ("start-up to the first picture of a model without textures at most 0.8x f3d's, {}", "startup",
     started("deferred"), started("f3d"), "<=", 0.8),
    ("start-up to the first picture of a textured model at most 0.6x f3d's, {}", "startup-textured",
     started("deferred"), started("f3d"), "<=", 0.6),
]]


def threads_order(threads):
    return (threads != "all", threads)


def threads_label(threads):
    return "all rasteriser threads" if threads == "all" else f"LP_NUM_THREADS={threads}"


def cases_of(run, over):
    if over == "threads":
        return [(t, threads_label(t)) for t in run.threads()]
    if over == "all threads":
        return [("all", threads_label("all"))]
    if over in ("startup", "startup-textured"):
        return startup_cases(run, over)
    if over == "inputs":
        inputs = run.context_list("input/")
        return [(i, i) for i in sorted(inputs, key=lambda i: i != "generated-1M")]
    if over == "scenes":
        return [(s, s) for s in run.context_list("scene/")]
    if over == "gltf files":
        return [((t, f), f"{f}, {threads_label(t)}") for t in sorted(run.gltf, key=threads_order) for f in run.gltf_files()
                if not math.isnan(run.gltf_imported(t, f"GltfImport/describeGltf/{f}"))]
    return [(None, "")]


def startup_cases(run, source):
    """Each model of one source of bench/startup.sh's runs, in each thread setting."""
    prefix = "Startup/deferred/"
    cases = []
    for threads in run.threads():
        for name in sorted(run.bench.get((source, threads), {})):
            if name.startswith(prefix):
                model = name[len(prefix):]
                cases.append(((source, threads, model), f"{model}, {threads_label(threads)}"))
    return cases


def quotient(a, b):
    return a / b if b else NAN


def times(a, b):
    value = quotient(a, b)
    return "" if math.isnan(value) else f"{value:.2f}x"


def number(value, digits=2):
    if math.isnan(value):
        return ""
    return f"{value:,.{digits}f}"


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines) + "\n"


def target_rows(run):
    rows = []
    for target in TARGETS:
        unit = " ms" if target.against is None else "x"
        for case, label in cases_of(run, target.over):
            value = target.figure(run, case)
            if target.against is not None:
                value = quotient(value, target.against(run, case))
            if math.isnan(value):
                continue
            met = value <= target.bound if target.relation == "<=" else value >= target.bound
            rows.append([target.says.format(label), f"{value:.2f}{unit}", f"{target.relation} {target.bound:g}{unit}",
                         "yes" if met else "**no**"])
    for variant, lights, now_path, baseline_path in run.pictures:
        differing = differing_pixels(now_path, baseline_path)
        baseline, before_bulbs, _ = variant.partition("@before-bulbs")
        frame_part = "frame up to the bulb pass" if before_bulbs else "frame"
        rows.append([f"{frame_part} at {lights} lights byte-identical to the {baseline} baseline's",
                     "unreadable" if differing < 0 else f"{differing} pixels differ", "0", "yes" if differing == 0 else "**no**"])
    return rows


def differing_pixels(a, b):
    """Pixels that differ between two binary PPM files of one size; -1 when either cannot be compared."""
    def pixels(path):
        data = pathlib.Path(path).read_bytes()
        fields = data.split(maxsplit=4)
        return data[-int(fields[1]) * int(fields[2]) * 3:] if fields[0] == b"P6" else None
    try:
        x, y = pixels(a), pixels(b)
    except (OSError, ValueError, IndexError):
        return -1
    if x is None or y is None or len(x) != len(y):
        return -1
    return sum(x[i:i + 3] != y[i:i + 3] for i in range(0, len(x), 3))


def frame_tables(run):
    passes = ["uploads_ms", "geometry_ms", "lighting_ms", "depth_copy_ms", "bulbs_ms"]
    rows, lighting_rows, bulb_rows = [], [], []
    for t in run.threads():
        for n in LIGHTS:
            f = run.frame("now", t, f"Frame/{n}")
            split = f"FramePasses/{n}"
            if math.isnan(f):
                continue
            rows.append([t, str(n), number(f), times(f, run.frame("now", t, "Frame/2")), number(run.frame("now", t, split))] +
                        [number(run.frame("now", t, split, p), 3) for p in passes])
            now, gpu, bare = (lighting(n, v)(run, t) for v in ("now", "gpu-tile-lists", "no-light-terms"))
            lighting_rows.append([t, str(n), number(now, 3), number(gpu, 3), times(gpu, now), number(bare, 3),
                                  number(now - bare, 3), times(now, lighting(2)(run, t))])
            bulbs, hidden = run.frame("now", t, split, "bulbs_ms"), run.frame("no-range-spheres", t, split, "bulbs_ms")
            traced = run.frame("screen-spheres", t, split, "bulbs_ms")
            bulb_rows.append([t, str(n), number(run.frame("now", t, split, "bulb_triangles"), 0),
                              number(run.frame("now", t, split, "sphere_segments"), 0), number(bulbs, 3), number(hidden, 3),
                              number(traced, 3), times(traced, bulbs),
                              times(bulbs, run.frame("now", t, "FramePasses/2", "bulbs_ms")), times(bulbs, now),
                              number(bulb_floor(run, t), 1) if n == 300 else ""])
    text = "## Frame\n\nThe real `Renderer` on the demo scene, 800 x 600, with the frame benchmark's fixed scatter " \
           "of lights, one renderer per process. `Frame` ends with glFinish; `FramePasses` splits the same frame " \
           "at the calls that open each pass, with a glFinish at each split. Milliseconds.\n\n"
    text += table(["rasteriser threads", "lights", "frame", "vs 2 lights", "split total", "uploads", "geometry",
                   "lighting", "depth copy", "bulbs"], rows)
    text += "\n### The lighting pass and its baselines\n\nLighting-pass milliseconds, the building and upload of " \
            "the tile lists included: the program's lists built on the CPU (`now`); built by a compute shader over " \
            "the G-buffer (`gpu-tile-lists`, `bench/GpuTileLightLists.cpp`); the program's lists with the lights' " \
            "terms replaced by a constant (`no-light-terms`, `bench/NoLightTermsShaders.cmake`), so that " \
            "now less it is what the terms of the lights that reach cost.\n\n"
    text += table(["rasteriser threads", "lights", "now", "gpu-tile-lists", "gpu / now", "no-light-terms", "the terms",
                   "now vs 2 lights"], lighting_rows)
    text += "\n### The bulb pass\n\nWhat the pass draws and costs, milliseconds; beside it the same pass with the " \
            "range spheres hidden (`--no-range-spheres`), and with the spheres traced per pixel over the tile lists " \
            "in one pass over the window (`screen-spheres`, `bench/ScreenRangeSpheres.cpp`) instead of drawn as " \
            "segments. The last column is its 300-light primitives at the rates " \
            "these two give at 32 lights: per bulb triangle from the hidden-spheres pass's growth from 2 to 32 " \
            "lights, per sphere segment from what the spheres add at 32.\n\n"
    text += table(["rasteriser threads", "lights", "bulb triangles", "sphere segments", "bulbs", "spheres hidden",
                   "spheres traced", "traced / segments", "vs 2 lights", "vs the lighting pass",
                   "at the rates of 32 lights"], bulb_rows)
    return text + "\n"


def import_tables(run):
    inputs = [i for i, _ in cases_of(run, "inputs")]
    text = "## Import\n\nMilliseconds per import of each OBJ file, side by side: `parseOBJ` is the importer's CPU " \
           "half, `loadOBJtoScene` adds the scene and the upload, Assimp runs `ReadFile` with Triangulate and " \
           "JoinIdenticalVertices.\n\n"
    rows = []
    for i in inputs:
        if f"Import/parseOBJ/{i}" not in run.imports:
            continue
        bare, ours, whole, assimp = (run.imported(f"Import/{n}/{i}") for n in
                                     ("tinyobj_LoadObj", "parseOBJ", "loadOBJtoScene", "assimp_ReadFile"))
        rows.append([i, number(run.imported(f"Import/parseOBJ/{i}", "triangles"), 0),
                     number(run.imported(f"Import/parseOBJ/{i}", "file_MiB"), 1), number(bare, 1), number(ours, 1),
                     times(ours, bare), number(whole, 1), times(whole, bare), number(assimp, 1), times(assimp, ours)])
    text += table(["file", "triangles", "MiB", "LoadObj", "parseOBJ", "parseOBJ / LoadObj", "loadOBJtoScene",
                   "loadOBJtoScene / LoadObj", "Assimp", "Assimp / parseOBJ"], rows)
    files = "; ".join(f"{row[0]} = `{short_path(run.import_doc['context'][f'input/{row[0]}'])}`" for row in rows)
    text += f"\nFiles: {files}.\n\n"

    scenes = [s for s, _ in cases_of(run, "scenes")]
    parse = [[s] + [number(run.imported(f"Import/{n}/{s}"), 1) for n in ("parseOBJ_1thread", "parseOBJ_2threads", "parseOBJ")] +
             [times(run.imported(f"Import/parseOBJ/{s}"), run.imported(f"Import/parseOBJ_1thread/{s}"))]
             for s in scenes if f"Import/parseOBJ_1thread/{s}" in run.imports]
    first = []
    for s in scenes:
        for cpus in ("all", "2"):
            for variant in ("one_thread", "now"):
                entry = run.imports.get(f"FirstFrame/{variant}_{cpus}_cpus/{s}")
                if entry:
                    first.append([s, cpus, variant, number(ms(entry), 0),
                                  times(ms(entry), first_frame("one_thread", cpus)(run, s))] +
                                 [number(entry.get(c, NAN), 0) for c in ("start_up_ms", "renderer_ms", "frame_ms", "peak_MiB")])
    if parse or first:
        text += "### Large scenes: parse and first frame\n\n`parseOBJ` on one, two and all threads, milliseconds; " \
                "the first frame from the spawn of a fresh process, beside the program built with one worker " \
                "thread (`bench_import_one_thread`); with 2 CPUs the process is confined to two and sets " \
                "LP_NUM_THREADS=2.\n\n"
        if parse:
            text += table(["scene", "parse, 1 thread", "2 threads", "all", "all / 1 thread"], parse) + "\n"
        text += table(["scene", "CPUs", "variant", "first frame ms", "vs one thread", "start-up to context",
                       "renderer", "frame", "peak MiB"], first) + "\n"

    importers = ["tinyobj_LoadObj", "parseOBJ", "parseOBJ_1thread", "loadOBJtoScene", "assimp_ReadFile"]
    context = run.import_doc["context"]
    def growth(key):
        if key not in context:
            return "failed"
        before, after = (float(v) for v in context[key].split())
        return number((after - before) / 1024, 1)
    text += "### Peak memory of one import\n\nThe growth of a child process's peak resident set over one " \
            "import, MiB.\n\n"
    text += table(["file"] + importers, [[i] + [growth(f"peak/{m}/{i}") for m in importers] for i in inputs]) + "\n"

    maps = ["OrderedHash32", "UnorderedValues", "FlatKeys", "FlatTagged"]
    rows = []
    for i in inputs:
        present = [m for m in maps if f"Dedup/{m}/{i}" in run.imports]
        fastest = min((run.imported(f"Dedup/{m}/{i}") for m in present), default=NAN)
        rows += [[i, m, number(run.imported(f"Dedup/{m}/{i}")), times(run.imported(f"Dedup/{m}/{i}"), fastest),
                  number(run.imported(f"Dedup/{m}/{i}", "vertices"), 0), number(run.imported(f"Dedup/{m}/{i}", "merged"), 0)]
                 for m in present]
    if rows:
        text += "### De-duplication maps\n\nThe same parser output turned into one vertex set by each map, " \
                "milliseconds; `merged` counts distinct vertices a map joined. FlatTagged is the program's.\n\n"
        text += table(["file", "map", "ms", "vs fastest", "vertices", "merged"], rows) + "\n"

    rows = []
    for shape in ("convex", "star", "jagged"):
        base = run.imported(f"Polygon/cut/{shape}-1000", "ns_per_corner")
        for n in (1000, 10000, 100000, 1000000):
            ns = run.imported(f"Polygon/cut/{shape}-{n}", "ns_per_corner")
            if not math.isnan(ns):
                rows.append([shape, f"{n:,}", number(ns, 0), times(ns, base),
                             number(run.imported(f"Polygon/rescan/{shape}-{n}", "ns_per_corner"), 0) or "—"])
    if rows:
        text += "### Polygon cutting\n\nOne face of n corners cut by `PolygonTriangulator`, beside the former " \
                "clipper that rescanned every corner for each cut (`tests/support/QuadraticPolygon.cpp`); " \
                "nanoseconds per corner.\n\n"
        text += table(["face", "corners", "ns per corner", "vs 1,000 corners", "rescanning, ns per corner"], rows) + "\n"
    return text


GLTF_IMPORTERS = ["describeGltf", "buildScene_describeGltf", "buildScene_describeGltf_oneDecoder", "assimp_ReadFile",
                  "assimp_ReadFile_noPostProcess"]


def gltf_import_table(run):
    rows = []
    for (threads, file), _ in cases_of(run, "gltf files"):
        figures = [run.gltf_imported(threads, f"GltfImport/{i}/{file}") for i in GLTF_IMPORTERS]
        context = run.gltf_docs[threads]["context"]
        peaks = [number(float(context[f"peak_KiB/{i}/{file}"]) / 1024, 1) if f"peak_KiB/{i}/{file}" in context else ""
                 for i in GLTF_IMPORTERS]
        describe, whole, one_decoder, assimp, plain = figures
        rows.append([threads, file] + [number(f, 1) for f in figures] +
                    [times(describe, assimp), times(describe, plain), times(whole, one_decoder)] + peaks)
    text = "## glTF import\n\nMilliseconds per import of each shared glTF file, side by side: `describeGltf` is " \
           "the CPU half (no image decoded), `buildScene` the whole import with its textures decoded and uploaded " \
           "(beside it with one decoding thread), Assimp's `ReadFile` with the OBJ benchmark's post-processing and " \
           "with none; then the peak resident memory one import adds, MiB.\n\n"
    text += table(["rasteriser threads", "file"] + GLTF_IMPORTERS +
                  ["describe / Assimp", "describe / Assimp without post-processing", "whole / one decoder"] +
                  [f"peak, {i}" for i in GLTF_IMPORTERS], rows)
    return text + "\n"


def short_path(path):
    """A path as seen from the checkout: the shared test data beside it, or the build directory inside it."""
    for mark in ("/../shared/", "/build-"):
        if mark in path:
            return path[path.index(mark) + 1:]
    return path


def object_share(path):
    """Who executed an ELF object's instructions: the benchmark binary, which links the renderer statically
    ("ours"), the C and C++ runtime, the GL loaders, or the driver (Mesa, LLVM, JIT-compiled shaders)."""
    base = path.rsplit("/", 1)[-1]
    if base.startswith("bench_frame"):
        return "ours"
    if any(lib in base for lib in ("libc.so", "libc-", "libstdc++", "libm.so", "libgcc_s", "ld-linux")):
        return "runtime"
    if any(lib in base for lib in ("libepoxy", "libglfw", "libGLdispatch", "libGLX.so", "libGL.so")):
        return "loader"
    return "driver"


def read_callgrind(path, frames):
    """Instructions per frame by share, the runtime our functions call with all it calls, and the building of
    the tile lists with all it calls. A cost line after "calls=" is the callee's inclusive cost; names are
    compressed as "(id) name" on first use, objects and functions each in a table of their own."""
    tables = {"ob": {}, "fn": {}}
    def name(table, rest):
        key, close, text = rest.partition(")")
        if not rest.startswith("(") or not close:
            return rest
        if text:
            tables[table][key] = text.strip()
        return tables[table].get(key, "???")
    shares = defaultdict(float)
    obj = callee = function = callee_function = "???"
    after_call = False
    for line in pathlib.Path(path).read_text(errors="replace").splitlines():
        if line[:1].isdigit() or line[:1] in "+-*":
            fields = line.split()
            if len(fields) < 2:
                continue
            cost = float(fields[1])
            in_lists = function.startswith("TileLightLists::build")
            if after_call:
                after_call = False
                if object_share(obj) == "ours" and object_share(callee) == "runtime":
                    shares["runtime called by ours"] += cost
                if in_lists and callee_function != function:
                    shares["building the tile lists"] += cost
                callee = obj
            else:
                shares["total"] += cost
                shares[object_share(obj)] += cost
                shares["building the tile lists"] += cost if in_lists else 0
        elif line.startswith("ob="):
            obj = callee = name("ob", line[3:])
        elif line.startswith("cob="):
            callee = name("ob", line[4:])
        elif line.startswith("fn="):
            function = name("fn", line[3:])
            callee = obj
        elif line.startswith("cfn="):
            callee_function = name("fn", line[4:])
        elif line.startswith("calls="):
            after_call = True
    figures = {k: v / frames for k, v in shares.items()}
    figures["outside"] = figures.get("ours", 0) + figures.get("loader", 0) + figures.get("runtime called by ours", 0)
    figures["driver and all it calls"] = figures.get("total", 0) - figures["outside"]
    return figures


def read_bench_docs(arguments):
    """The --bench files as (source, document) pairs."""
    docs = []
    for argument in arguments:
        source, path = argument.split(":", 1)
        docs.append((source, json.loads(pathlib.Path(path).read_text())))
    return docs


# What ran, by the source that names it in --bench.
BENCH_SOURCES = {
    "moving-lights": "(`bench_moving_lights`)",
    "moving-lights-flat": "(`bench_moving_lights_flat_tile_lists`, the tile lists without their depth step)",
    "moving-lights-exact": "(`bench_moving_lights_exact_tile_lists`, each tile listing only the lights that reach "
                           "one of its drawn texels, found while the lights stand still)",
    "gltf-scene": "(`bench_frame --model`, a glTF scene)",
    "environment": "(`bench_environment`)",
    "startup": "(`bench/startup.sh`, start-up to the first picture, models without textures)",
    "startup-textured": "(`bench/startup.sh`, textured models)",
}


def bench_table(run):
    """Every figure of the other benchmark binaries' runs, milliseconds, and the model a source drew."""
    rows = []
    for (source, threads), entries in sorted(run.bench.items(), key=lambda item: (item[0][0], threads_order(item[0][1]))):
        for name, entry in sorted(entries.items()):
            counters = ", ".join(f"{k} {number(v, 0 if k.endswith('_bytes') else 3)}" for k, v in sorted(entry.items())
                                 if k.endswith("_ms") or k.endswith("_bytes"))
            cpu = number(ms(entry, "cpu_time"), 2) if "cpu_time" in entry else ""
            rows.append([source, threads, name, number(ms(entry), 2), cpu, counters])
    sources = "; ".join(f"`{source}` {BENCH_SOURCES.get(source, '')}".rstrip()
                        for source in sorted({source for source, _ in run.bench}))
    text = f"## Other benchmarks\n\nThe figures of the other benchmark binaries, by what ran: {sources}. Each is " \
           "the median of its repetitions, milliseconds of real time and of the benchmark thread's CPU.\n\n"
    text += table(["source", "rasteriser threads", "benchmark", "ms", "CPU ms", "counters"], rows)
    models = [f"`{source}` drew `{short_path(c['model'])}`" for source, c in sorted(run.bench_contexts.items())
              if "model" in c]
    return text + ("\n" + "; ".join(models) + ".\n" if models else "") + "\n"


def targets_section(run):
    text = "## Targets\n\nThe figure against the one it is held to, and the bound (`bench/report.py`, TARGETS).\n\n"
    return text + table(["target", "measured", "bound", "met"], target_rows(run)) + "\n"


CALLGRIND_COLUMNS = ["total", "ours", "runtime called by ours", "loader", "driver and all it calls", "outside",
                     "building the tile lists"]


def results(args):
    frame_docs = [json.loads(p.read_text()) for p in sorted(pathlib.Path(args.frames).glob("*.json"))] if args.frames else []
    import_doc = json.loads(pathlib.Path(args.import_json).read_text()) if args.import_json else None
    gltf_docs = {}
    for argument in args.gltf_import:
        threads, path = argument.split(":", 1)
        gltf_docs[threads] = json.loads(pathlib.Path(path).read_text())
    pictures = [tuple(p.split(":")) for p in args.picture]
    callgrind = {}
    for argument in args.callgrind:
        variant, lights, frames, path = argument.split(":")
        callgrind[(variant, int(lights))] = read_callgrind(path, int(frames))
    bench_docs = read_bench_docs(args.bench)
    run = Run(import_doc, frame_docs, gltf_docs, pictures, callgrind, bench_docs)
    c = run.context
    text = "# Benchmark results\n\n" \
           f"Written by `scripts/bench.sh` (`bench/report.py`) from one run on {c.get('date', 'unknown')}. " \
           "Every ratio is between figures of this same run."
    for name, doc in [("import", import_doc)] + [(f"glTF import ({threads})", doc) for threads, doc in gltf_docs.items()]:
        if doc:
            repetitions = max([1] + [b.get("repetitions", 1) for b in doc["benchmarks"]])
            text += f" Each {name} figure is the median of {repetitions} repetitions, run interleaved in random order."
    if frame_docs:
        processes = len(run.frames.get(("now", "all"), {}).get("Frame/2", []))
        text += f" Each frame figure is the median of {processes} processes, one per round: a process builds one " \
                "renderer with one number of lights, as the program does, and times its frames; each round runs " \
                "every variant, thread setting and light count once, in a new random order, so that a change in " \
                "the machine's load falls on both sides of a ratio."
    text += "\n\n"
    text += table(["machine", ""], [["CPU", c.get("cpu_model", "unknown")], ["cores", c.get("cores", "unknown")],
                                    ["GL_RENDERER", c.get("gl_renderer", "unknown")], ["GL_VERSION", c.get("gl_version", "unknown")]])
    text += "\n" + targets_section(run)
    if import_doc:
        text += import_tables(run)
    if gltf_docs:
        text += gltf_import_table(run)
    if frame_docs:
        text += frame_tables(run)
    if bench_docs:
        text += bench_table(run)
    if callgrind:
        text += "## CPU instructions of a frame (callgrind)\n\nInstructions per frame on the main thread, " \
                "200 x 150, only inside the measured frames, by the ELF object that executed them; outside the " \
                "driver = ours + the runtime ours calls + the loader.\n\n"
        text += table(["variant", "lights"] + CALLGRIND_COLUMNS,
                      [[v, str(n)] + [number(p.get(c, NAN), 0) for c in CALLGRIND_COLUMNS]
                       for (v, n), p in sorted(callgrind.items())])
        text += "\n"
    if args.notes:
        text += pathlib.Path(args.notes).read_text()
    pathlib.Path(args.out).write_text(text)


def moving(args):
    run = Run(None, [], {}, [], {}, read_bench_docs(args.bench))
    rows, repetitions = [], 1
    for threads in run.threads():
        figures = run.bench.get(("moving-lights", threads), {})
        still, drifting = figures.get("StillLights/298"), figures.get("MovingLights/298")
        if still is None or drifting is None:
            continue  # a run filtered to other benchmarks
        repetitions = max(repetitions, still.get("repetitions", 1), drifting.get("repetitions", 1))
        label = threads_label(threads)
        for what, b in (("still", still), ("moving", drifting)):
            rows.append([label, what, number(ms(b), 1), number(b.get("uploaded_bytes", NAN), 0),
                         number(b.get("light_block_bytes", NAN), 0)])
        rows.append([label, "moving / still", f"{quotient(ms(drifting), ms(still)):.2f}x",
                     number(drifting.get("uploaded_bytes", NAN) - still.get("uploaded_bytes", NAN), 0) + " more", ""])
    context = run.context
    text = "# Moving lights\n\n" \
           f"Written by `scripts/bench.sh` from one run on {context.get('date', 'unknown')}, on " \
           f"{context.get('cpu_model', 'unknown')} ({context.get('cores', '?')} cores), " \
           f"{context.get('gl_renderer', 'unknown')}, {context.get('gl_version', 'unknown')}.\n\n" \
           "`bench_moving_lights`: the demo scene with the program's 298 extra lights (`--lights 298`, 300 in all, " \
           "markers hidden as the program opens), one renderer per process. `MovingLights` advances their drift " \
           "by a sixtieth of a second before each frame, as the frame loop does; `StillLights` draws them where " \
           f"they stand. The two are interleaved over {repetitions} repetitions in one process per thread " \
           "setting; each time is the median of a frame ended by `glFinish`. Bytes are what one frame sends to " \
           "buffers (`glBufferData`, `glBufferSubData`): all of it, and the light block's share.\n\n"
    text += table(["rasteriser threads", "the lights", "frame, ms", "bytes uploaded per frame", "of them, light block"], rows)
    text += "\n" + targets_section(run) + bench_table(run)
    pathlib.Path(args.out).write_text(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="report", required=True)
    r = sub.add_parser("results")
    r.add_argument("out")
    r.add_argument("--import", dest="import_json")
    r.add_argument("--frames")
    r.add_argument("--notes")
    r.add_argument("--gltf-import", action="append", default=[])
    r.add_argument("--picture", action="append", default=[])
    r.add_argument("--callgrind", action="append", default=[])
    r.add_argument("--bench", action="append", default=[])
    r.set_defaults(write=results)
    m = sub.add_parser("moving")
    m.add_argument("out")
    m.add_argument("--bench", action="append", default=[])
    m.set_defaults(write=moving)
    args = parser.parse_args()
    args.write(args)


if __name__ == "__main__":
    main()
