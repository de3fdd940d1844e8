"""bench/report.py on small runs written here: which figure a benchmark's JSON gives, the verdict of each
target, the rows a run without a figure leaves out, the pictures compared and the instructions counted."""

import argparse
import importlib.util
import json
import math
import pathlib
import sys
import tempfile
import unittest

BENCH = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "bench")
loader_source = importlib.util.spec_from_file_location("report", BENCH / "report.py")
report = importlib.util.module_from_spec(loader_source)
loader_source.loader.exec_module(report)


def entry(name, real_time, unit="ms", **fields):
    return dict(name=name, run_name=name, run_type="iteration", real_time=real_time, time_unit=unit, **fields)


def frame_doc(variant, threads, *entries):
    return {"context": {"variant": variant, "rasteriser_threads": threads, "date": "today"}, "benchmarks": list(entries)}


def verdicts(run):
    return {row[0]: (row[1], row[3]) for row in report.target_rows(run)}


class Figures(unittest.TestCase):
    def test_a_repeated_benchmark_is_its_median_and_times_are_milliseconds(self):
        doc = {"benchmarks": [
            entry("Import/parseOBJ/cube/real_time", 9.0),
            dict(entry("Import/parseOBJ/cube/real_time", 4000.0, "us"), run_type="aggregate", aggregate_name="median"),
            dict(entry("Import/parseOBJ/cube/real_time", 1.0), run_type="aggregate", aggregate_name="mean"),
            dict(entry("Import/broken/cube/real_time", 1.0), error_occurred=True),
        ]}
        found = report.by_name(doc, 3)
        self.assertEqual(set(found), {"Import/parseOBJ/cube"})
        self.assertEqual(report.ms(found["Import/parseOBJ/cube"]), 4.0)

    def test_a_frame_figure_is_the_median_over_processes(self):
        docs = [frame_doc("now", "all", entry("Frame/2/real_time", t)) for t in (30.0, 10.0, 20.0)]
        run = report.Run(None, docs, {}, [], {})
        self.assertEqual(run.frame("now", "all", "Frame/2"), 20.0)
        self.assertTrue(math.isnan(run.frame("now", "2", "Frame/2")))


class Targets(unittest.TestCase):
    def run_of(self, frame_300_ms):
        docs = []
        for threads in ("all", "2"):
            docs += [frame_doc("now", threads, entry("Frame/2/real_time", 10.0)),
                     frame_doc("now", threads, entry("Frame/300/real_time", frame_300_ms))]
        return report.Run(None, docs, {}, [], {})

    def test_each_thread_setting_is_judged_against_the_bound(self):
        cases = [(25.0, "2.50x", "yes", "**no**"), (30.0, "3.00x", "yes", "**no**"), (31.0, "3.10x", "**no**", "**no**"),
                 (15.0, "1.50x", "yes", "yes")]
        for frame_300, measured, within_3, within_2 in cases:
            with self.subTest(frame_300=frame_300):
                found = verdicts(self.run_of(frame_300))
                for threads in ("all rasteriser threads", "LP_NUM_THREADS=2"):
                    self.assertEqual(found[f"300-light frame at most 3x the 2-light frame, {threads}"], (measured, within_3))
                    self.assertEqual(found[f"300-light frame at most 2x the 2-light frame, {threads}"], (measured, within_2))

    def test_a_target_whose_figures_the_run_lacks_has_no_row(self):
        found = verdicts(self.run_of(25.0))
        self.assertFalse([t for t in found if "lighting pass" in t or "bulb pass" in t or "parseOBJ" in t])

    def test_at_least_bounds_and_cases_over_input_files(self):
        doc = {"context": {"input/cube": "/x/cube.obj", "input/ship": "/x/ship.obj"}, "benchmarks": [
            entry("Import/parseOBJ/cube/real_time", 10.0), entry("Import/assimp_ReadFile/cube/real_time", 25.0),
            entry("Import/parseOBJ/ship/real_time", 10.0), entry("Import/assimp_ReadFile/ship/real_time", 15.0)]}
        found = verdicts(report.Run(doc, [], {}, [], {}))
        self.assertEqual(found["parseOBJ at least 2x faster than Assimp, cube"], ("2.50x", "yes"))
        self.assertEqual(found["parseOBJ at least 2x faster than Assimp, ship"], ("1.50x", "**no**"))


def bench_doc(threads, *entries):
    return {"context": {"rasteriser_threads": threads}, "benchmarks": list(entries)}


def timed(name, real_ms, cpu_ms=None, **fields):
    return entry(name, real_ms, cpu_time=real_ms if cpu_ms is None else cpu_ms, **fields)


class OtherBenchmarks(unittest.TestCase):
    """Targets on the JSON of the other benchmark binaries (--bench SOURCE:FILE)."""

    def test_a_bound_in_milliseconds_holds_the_figure_itself_with_all_threads_only(self):
        cases = [(120.0, "120.00 ms", "yes"), (150.0, "150.00 ms", "yes"), (151.0, "151.00 ms", "**no**")]
        for prefilter, measured, met in cases:
            with self.subTest(prefilter=prefilter):
                docs = [("environment", bench_doc(t, timed("EnvironmentFromFile/real_time", prefilter))) for t in ("all", "2")]
                rows = report.target_rows(report.Run(None, [], {}, [], {}, docs))
                self.assertEqual(rows, [["prefiltering a 1024 x 512 .hdr at most 150 ms, all rasteriser threads",
                                         measured, "<= 150 ms", met]])

    def test_list_building_is_held_by_its_cpu_time_not_its_real_time(self):
        for cpu_ms, measured, met in [(1.5, "1.50 ms", "yes"), (2.5, "2.50 ms", "**no**")]:
            with self.subTest(cpu_ms=cpu_ms):
                doc = bench_doc("all", timed("ListBuilding/4094/real_time", 9.0, cpu_ms),
                                timed("ListBuilding/298/real_time", 0.5, 0.5))
                found = verdicts(report.Run(None, [], {}, [], {}, [("moving-lights", doc)]))
                self.assertEqual(found["building the tile lists at 4,094 lights at most 2 ms of CPU a frame, "
                                       "all rasteriser threads"], (measured, met))

    def test_ratios_within_a_source_of_several_processes_and_against_another_binary(self):
        repeated = [timed("FrameShadedAs/1/min_time:1.000/real_time", 900.0),
                    dict(timed("FrameShadedAs/1/min_time:1.000/real_time", 120.0), run_type="aggregate",
                         aggregate_name="median"),
                    timed("FrameShadedAs/0/min_time:1.000/real_time", 100.0)]
        docs = [("gltf-scene", bench_doc("2", *repeated)),
                ("gltf-scene", bench_doc("2", timed("ToneMapShare/2/real_time", 30.0, tone_map_ms=5.0, lighting_ms=20.0))),
                ("moving-lights", bench_doc("2", timed("MovingLights/298/real_time", 90.0),
                                            timed("MovingPool/4094/real_time", 270.0))),
                ("moving-lights-flat", bench_doc("2", timed("MovingLights/298/real_time", 100.0)))]
        found = verdicts(report.Run(None, [], {}, [], {}, docs))
        threads = "LP_NUM_THREADS=2"
        expected = {
            "the glTF scene's 300-light frame with metallic-roughness materials at most 1.3x with Blinn-Phong":
                ("1.20x", "yes"),
            "tone mapping and encoding at most 0.1x the lighting pass at 2 lights, the glTF scene": ("0.25x", "**no**"),
            "lit frame at 4,094 lights at most 2x the lit frame at 298": ("3.00x", "**no**"),
            "lit frame at 298 lights with the depth culling at most 0.8x the lists without it": ("0.90x", "**no**"),
        }
        for says, verdict in expected.items():
            with self.subTest(says):
                self.assertEqual(found[f"{says}, {threads}"], verdict)
        self.assertFalse([t for t in found if "all rasteriser threads" in t])

    def test_start_up_against_f3d_per_model_in_seconds_as_startup_sh_writes_them(self):
        def startup(threads, *medians):
            return bench_doc(threads, *[dict(name=f"Startup/{program}/{model}", run_name=f"Startup/{program}/{model}",
                                             run_type="iteration", repetitions=5, real_time=seconds, time_unit="s")
                                        for program, model, seconds in medians])
        docs = [("startup", startup("all", ("deferred", "Spheres", 0.7), ("f3d", "Spheres", 1.0))),
                ("startup-textured", startup("all", ("deferred", "Duck", 0.5), ("f3d", "Duck", 1.0),
                                             ("deferred", "BoomBox", 1.3), ("f3d", "BoomBox", 2.0))),
                ("startup-textured", startup("2", ("deferred", "Duck", 0.61), ("f3d", "Duck", 1.0)))]
        found = verdicts(report.Run(None, [], {}, [], {}, docs))
        untextured = "start-up to the first picture of a model without textures at most 0.8x f3d's"
        textured = "start-up to the first picture of a textured model at most 0.6x f3d's"
        self.assertEqual({t: v for t, v in found.items() if t.startswith("start-up")}, {
            f"{untextured}, Spheres, all rasteriser threads": ("0.70x", "yes"),
            f"{textured}, BoomBox, all rasteriser threads": ("0.65x", "**no**"),
            f"{textured}, Duck, all rasteriser threads": ("0.50x", "yes"),
            f"{textured}, Duck, LP_NUM_THREADS=2": ("0.61x", "**no**")})

    def test_the_moving_lights_report_holds_its_table_and_its_targets(self):
        doc = bench_doc("2", timed("StillLights/298/real_time", 100.0, uploaded_bytes=1000.0),
                        timed("MovingLights/298/real_time", 110.0, uploaded_bytes=1500.0),
                        timed("MovingPool/4094/real_time", 330.0))
        with tempfile.TemporaryDirectory() as folder:
            run, out = pathlib.Path(folder) / "moving.json", pathlib.Path(folder) / "MOVING-LIGHTS.md"
            run.write_text(json.dumps(doc))
            report.moving(argparse.Namespace(out=str(out), bench=[f"moving-lights:{run}"]))
            text = out.read_text()
        self.assertIn("| LP_NUM_THREADS=2 | moving / still | 1.10x | 500 more |  |", text)
        self.assertIn("| lit frame at 4,094 lights at most 2x the lit frame at 298, LP_NUM_THREADS=2 | 3.00x | <= 2x | **no** |",
                      text)


class Pictures(unittest.TestCase):
    def test_differing_pixels_of_two_frames(self):
        with tempfile.TemporaryDirectory() as folder:
            def ppm(name, pixels, width=2):
                path = pathlib.Path(folder) / name
                path.write_bytes(f"P6\n{width} 1\n255\n".encode() + bytes(pixels))
                return str(path)
            now = ppm("now.ppm", [1, 2, 3, 4, 5, 6])
            cases = [("same", [1, 2, 3, 4, 5, 6], 2, 0), ("one channel of one pixel", [1, 2, 3, 4, 5, 7], 2, 1),
                     ("both pixels", [0, 2, 3, 4, 0, 6], 2, 2), ("another size", [1, 2, 3], 1, -1)]
            for name, pixels, width, differing in cases:
                with self.subTest(name):
                    self.assertEqual(report.differing_pixels(now, ppm(name + ".ppm", pixels, width)), differing)
            self.assertEqual(report.differing_pixels(now, str(pathlib.Path(folder) / "absent.ppm")), -1)


class Callgrind(unittest.TestCase):
    def test_instructions_by_who_ran_them_over_the_frames(self):
        profile = "\n".join([
            "events: Ir", "ob=(1) /build/bench/bench_frame", "fn=(1) Renderer::frame()", "0 100",
            "cob=(2) /lib/libc.so.6", "cfn=(2) memcpy", "calls=1 0", "0 40",
            "cfn=(3) TileLightLists::build()", "calls=1 0", "0 60",
            "fn=(3)", "0 50", "cob=(3) /usr/lib/dri/swrast_dri.so", "cfn=(4) driver_upload", "calls=1 0", "0 10",
            "ob=(2)", "fn=(2)", "0 40", "ob=(3)", "fn=(4)", "0 1000", "ob=(4) /lib/libepoxy.so.0", "fn=(5) epoxy_glDraw",
            "0 6", ""])
        with tempfile.NamedTemporaryFile("w", suffix=".out") as file:
            file.write(profile)
            file.flush()
            figures = report.read_callgrind(file.name, 2)
        self.assertEqual(figures["total"], (100 + 50 + 40 + 1000 + 6) / 2)
        self.assertEqual(figures["ours"], 150 / 2)
        self.assertEqual(figures["runtime called by ours"], 40 / 2)
        self.assertEqual(figures["loader"], 6 / 2)
        self.assertEqual(figures["outside"], (150 + 40 + 6) / 2)
        self.assertEqual(figures["building the tile lists"], (50 + 10) / 2)


if __name__ == "__main__":
    unittest.main()
