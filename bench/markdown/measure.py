#!/usr/bin/python3
"""Measures md2html against cmark-gfm and md4c on two large inputs and on
one document of each kind (gen_kinds.py) at three sizes (CPU time,
instructions and peak memory), md2html's peak
memory against md4c's on one long block of each inline shape, and md2html's
growth on pathological inputs, then states whether each goal is met. Called
by run.sh.

    measure.py BUILD_DIR WORK_DIR [BASELINE_MD2HTML]

BASELINE_MD2HTML, an earlier build of md2html, is timed on the pathological
inputs beside the current one: none may have become slower.

Times are the CPU times (user and system) of the whole process, start-up
included and output to /dev/null: on a shared machine they vary far less
than wall-clock times, which are shown beside them. A ratio against md4c
that decides a goal is the median of the ratios of rounds in which each
tool runs once, in turns; other figures are the best of several runs.
Peak memory is GNU time's maximum resident set size. MB are 10^6 bytes.
"""

import hashlib
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import gen_kinds
import gen_markdown

GENERATORS = (gen_markdown.__file__, gen_kinds.__file__)
GNU_TIME = "/usr/bin/time"

LARGE_SIZE = 20_000_000
LARGE_RUNS = 11
PATHOLOGICAL_SMALL = 200_000
PATHOLOGICAL_FACTOR = 10
PATHOLOGICAL_RUNS = 3
GROWTH_LIMIT = 12
# CPU seconds one run may take; a run that needs more is stopped and
# reported.
LARGE_CPU_LIMIT_S = 30
PATHOLOGICAL_CPU_LIMIT_S = 5
# A run is also stopped after this many times its CPU limit in wall time (the
# machine may be busy with other work).
WALL_LIMIT_FACTOR = 6
# Address space of one run, in bytes.
MEMORY_LIMIT = 4 << 30

# The kinds of document, each at two sizes ten times apart (MiB), and in
# between, where the pages every process maps (about 3 MB of shared
# libraries) weigh more on the peak over the input.
KIND_SMALL = 2 << 20
KIND_MIDDLE = 8 << 20
KIND_LARGE = 20 << 20
# Runs of 70 to 250 ms on a shared machine vary by a third. The ratio
# against a peer is the median of the rounds' ratios, each round running
# md2html and the peers once in turns: a stretch in which the machine is
# slow slows both runs of a round alike. Eleven rounds still let a few
# disturbed ones move a row by a tenth; twenty-one do not.
KIND_RUNS = 21

# The goals, each a ratio against a figure measured in the same run.
THROUGHPUT_GOAL_MD4C = 1.0  # md2html at least as fast as md4c, on every input
MEMORY_GOAL = 2.5           # peak memory at most 2.5 times the input
# On every kind of document: md2html's peak memory at most 1.5 times the
# input, markdown::toHtml's at most the input, the output and half the
# input, and no more CPU time per byte at the large size than at the small
# one (beyond this much noise).
KIND_MEMORY_GOAL = 1.5
KIND_TOHTML_SLACK = 0.5
KIND_GROWTH_TOLERANCE = 1.10
# A pathological input counts as slower than the baseline md2html when it
# takes more than this many times the baseline's CPU time (the rest is the
# noise of a shared machine).
SLOWER_TOLERANCE = 1.10
COMPARE_ROUNDS = 3
# Runs shorter than this are compared in many rounds of one run each, taken
# in turns: at a few milliseconds one slow run moves a best of three past
# the tolerance, while the median of the rounds' ratios stays put.
SHORT_RUN_S = 0.05
SHORT_COMPARE_ROUNDS = 21


class Timeout(Exception):
    pass


class Failed(Exception):
    pass


def run_once(command, cpu_limit):
    """Runs `command` with output to /dev/null; returns (wall seconds, CPU
    seconds, peak KiB). Raises Timeout when it needs more than `cpu_limit`
    CPU seconds, or more than WALL_LIMIT_FACTOR times that in wall time, and
    Failed when it exits with another status than 0 (as it does when it runs
    out of its MEMORY_LIMIT bytes of address space)."""
    with tempfile.NamedTemporaryFile("r") as rss, tempfile.TemporaryFile() as errors:
        timed_out = threading.Event()

        def stop(pid):
            timed_out.set()
            try:
                os.killpg(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

        start = time.perf_counter()
        # A session of its own, so that a run that overstays is ended with
        # everything it started. The address-space limit is there because some
        # inputs make some parsers allocate without bound: they fail instead
        # of driving the machine out of memory.
        process = subprocess.Popen(
            ["prlimit", "--cpu=%d:%d" % (cpu_limit, cpu_limit + 1),
             "--as=%d" % MEMORY_LIMIT, GNU_TIME, "-f", "%M", "-o", rss.name] + command,
            stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
        timer = threading.Timer(cpu_limit * WALL_LIMIT_FACTOR, stop, (process.pid,))
        timer.start()
        # wait4 reports the CPU time of GNU time and of the command it waited
        # for, microsecond exact.
        _, status, usage = os.wait4(process.pid, 0)
        timer.cancel()
        wall = time.perf_counter() - start
        cpu = usage.ru_utime + usage.ru_stime
        process.returncode = os.waitstatus_to_exitcode(status)
        # GNU time exits with 128 + the signal that ended the command.
        stopped = process.returncode in (128 + signal.SIGXCPU, 128 + signal.SIGKILL)
        if timed_out.is_set() or stopped or cpu >= cpu_limit:
            raise Timeout()
        if process.returncode != 0:
            errors.seek(0)
            raise Failed("%s exited with %d: %s" % (
                os.path.basename(command[0]), process.returncode,
                " ".join(errors.read().decode(errors="replace").split())[-200:]))
        return wall, cpu, int(rss.read().split()[-1])


def in_turn(tools, round_number):
    """The tools in the order of one round: as given in even rounds, reversed
    in odd ones, so that none always runs first (on a cold cache) or right
    after the same neighbour."""
    return tools if round_number % 2 == 0 else tools[::-1]


def run_best(command, runs, cpu_limit):
    """Returns (best wall seconds, best CPU seconds, median CPU seconds,
    peak KiB) over `runs` runs."""
    walls, cpus, peak = [], [], 0
    for _ in range(runs):
        wall, cpu, kib = run_once(command, cpu_limit)
        walls.append(wall)
        cpus.append(cpu)
        peak = max(peak, kib)
    return min(walls), min(cpus), statistics.median(cpus), peak


# The large inputs: name, generator function, file name stem.
INPUTS = (
    ("Varied Markdown", gen_markdown.varied, "varied"),
    ("Google Docs export", gen_markdown.gdocs, "gdocs"),
)


def generated(work, make, stem, size):
    """An input, regenerated only when a generator has changed."""
    digest = hashlib.sha256()
    for generator in GENERATORS:
        with open(generator, "rb") as f:
            digest.update(f.read())
    path = os.path.join(work, "%s-%d-%s.md" % (stem, size, digest.hexdigest()[:12]))
    if not os.path.exists(path):
        for old in os.listdir(work):
            if old.startswith("%s-%d-" % (stem, size)):
                os.remove(os.path.join(work, old))
        gen_markdown.write(make(size), path + ".tmp")
        os.rename(path + ".tmp", path)
    return path


def large_input(work, make, stem):
    return generated(work, make, stem, LARGE_SIZE)


def throughput(tools, title, path):
    """Prints the table of one input; returns md2html's (throughput ratio
    against md4c, peak memory / input), None where not measured."""
    size = os.path.getsize(path)
    print("%s, %.1f MB, %d runs each in turns; throughput on the best CPU time; the"
          % (title, size / 1e6, LARGE_RUNS))
    print("goal's figure is the median of the rounds' CPU time ratios (md4c over md2html)")
    print()
    print("| tool | best CPU s | median CPU s | best wall s | MB/s | peak RSS MB | peak RSS / input |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    # The tools take turns, run after run, so that a spell of load on the
    # machine slows all of them rather than one.
    runs = {name: [] for name, _ in tools}
    problems = {}
    for round_number in range(LARGE_RUNS):
        for name, command in in_turn(tools, round_number):
            if name in problems:
                continue
            try:
                runs[name].append(run_once(command + [path], LARGE_CPU_LIMIT_S))
            except (Timeout, Failed) as e:
                problems[name] = "> %d s" % LARGE_CPU_LIMIT_S if isinstance(e, Timeout) else str(e)
    rates, memory = {}, {}
    for name, _ in tools:
        if name in problems:
            print("| %s | %s | | | | | |" % (name, problems[name]))
            continue
        wall = min(w for w, _, _ in runs[name])
        cpu = min(c for _, c, _ in runs[name])
        median = statistics.median(c for _, c, _ in runs[name])
        kib = max(k for _, _, k in runs[name])
        rates[name] = size / 1e6 / cpu
        memory[name] = kib * 1024 / size
        print("| %s | %.3f | %.3f | %.3f | %.1f | %.1f | %.2f |" % (
            name, cpu, median, wall, rates[name], kib * 1024 / 1e6, memory[name]))
    speed = None
    if "md2html" in rates:
        for peer in ("cmark-gfm", "md4c"):
            if peer in rates:
                print("| md2html / %s | | | | %.2f | | |" % (peer, rates["md2html"] / rates[peer]))
        if "md4c" in rates:
            # As for the kinds of document: a spell of load slows both runs
            # of a round alike, where it may spoil one tool's best run.
            speed = statistics.median([theirs[1] / ours[1]
                                       for ours, theirs in zip(runs["md2html"], runs["md4c"])])
            print("| md2html / md4c, median of the rounds' ratios | | | | %.2f | | |" % speed)
    print()
    return speed, memory.get("md2html")


def best_large(md2html, path):
    """(best CPU seconds, peak KiB) of md2html on a large pathological
    input: one run, or the best of several when it is cheap."""
    _, large, kib = run_once([md2html, path], PATHOLOGICAL_CPU_LIMIT_S)
    if large < 1.0:
        _, best, _, peak = run_best([md2html, path], PATHOLOGICAL_RUNS - 1, PATHOLOGICAL_CPU_LIMIT_S)
        large, kib = min(large, best), max(kib, peak)
    return large, kib


def paired_ratio(md2html, baseline, path):
    """(best CPU seconds of md2html, of the baseline, median of the ratios)
    over SHORT_COMPARE_ROUNDS rounds, each running both programs once on
    `path` in turns: a slow moment spoils one round, not the comparison."""
    times = {md2html: [], baseline: []}
    for round_number in range(SHORT_COMPARE_ROUNDS):
        for program in in_turn((md2html, baseline), round_number):
            times[program].append(run_once([program, path], PATHOLOGICAL_CPU_LIMIT_S)[1])
    ratio = statistics.median(ours / theirs for ours, theirs in zip(times[md2html], times[baseline]))
    return min(times[md2html]), min(times[baseline]), ratio


def growth(md2html, baseline, work):
    """Prints the pathological table; returns (worst growth, its kind, worst
    ratio to the baseline, its kind, kinds that failed or timed out)."""
    empty = os.path.join(work, "empty.md")
    open(empty, "w").close()
    _, startup, _, _ = run_best([md2html, empty], 5, PATHOLOGICAL_CPU_LIMIT_S)
    os.remove(empty)
    large_size = PATHOLOGICAL_SMALL * PATHOLOGICAL_FACTOR
    print("Pathological inputs through md2html at %d and %d kB, best CPU time of %d runs"
          % (PATHOLOGICAL_SMALL // 1000, large_size // 1000, PATHOLOGICAL_RUNS))
    print("(start-up on an empty input: %.1f ms, included in every time; a linear"
          % (startup * 1000))
    print("parser grows about %d times; flagged above %d or past %d CPU s;"
          % (PATHOLOGICAL_FACTOR, GROWTH_LIMIT, PATHOLOGICAL_CPU_LIMIT_S))
    if baseline:
        print("\"baseline\" is the earlier md2html on the large input, slower when above %.2f times;"
              % SLOWER_TOLERANCE)
        print("under %d ms, the median ratio of %d rounds run in turns):"
              % (SHORT_RUN_S * 1000, SHORT_COMPARE_ROUNDS))
    else:
        print("no baseline md2html to compare with):")
    print()
    print("| input | small ms | large ms | growth | baseline ms | / baseline | peak RSS MB (large) |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    small_path = os.path.join(work, "small.md")
    large_path = os.path.join(work, "large.md")
    worst_growth, worst_ratio, failed = (0.0, ""), (0.0, ""), []
    for kind, make in gen_markdown.PATHOLOGICAL.items():
        gen_markdown.write(make(PATHOLOGICAL_SMALL), small_path)
        gen_markdown.write(make(large_size), large_path)
        small = large = None
        try:
            _, small, _, _ = run_best([md2html, small_path], PATHOLOGICAL_RUNS, PATHOLOGICAL_CPU_LIMIT_S)
            large, kib = best_large(md2html, large_path)
            # As below: before calling the growth too steep, time both sizes
            # again and keep the best of each.
            for _ in range(COMPARE_ROUNDS - 1):
                if large <= small * GROWTH_LIMIT:
                    break
                small = min(small, run_best([md2html, small_path], PATHOLOGICAL_RUNS,
                                            PATHOLOGICAL_CPU_LIMIT_S)[1])
                large = min(large, best_large(md2html, large_path)[0])
        except (Timeout, Failed) as e:
            failed.append(kind)
            problem = "> %d" % (PATHOLOGICAL_CPU_LIMIT_S * 1000) if isinstance(e, Timeout) else str(e)
            print("| %s | %s | %s | FLAGGED | | | |" % (
                kind, problem if small is None else "%.1f" % (small * 1000),
                "" if small is None else problem))
            continue
        before = ratio = ""
        if baseline:
            try:
                earlier, _ = best_large(baseline, large_path)
                if max(large, earlier) < SHORT_RUN_S:
                    ours, earlier, slower = paired_ratio(md2html, baseline, large_path)
                    large = min(large, ours)
                else:
                    # A busy machine can slow a few runs down: before calling
                    # an input slower, time both programs again and keep the
                    # best of each.
                    for _ in range(COMPARE_ROUNDS - 1):
                        if large <= earlier * SLOWER_TOLERANCE:
                            break
                        large = min(large, best_large(md2html, large_path)[0])
                        earlier = min(earlier, best_large(baseline, large_path)[0])
                    slower = large / earlier
                worst_ratio = max(worst_ratio, (slower, kind))
                before, ratio = "%.1f" % (earlier * 1000), "%.2f" % slower
            except (Timeout, Failed):
                before = "> %d" % (PATHOLOGICAL_CPU_LIMIT_S * 1000)
        factor = large / small
        worst_growth = max(worst_growth, (factor, kind))
        print("| %s | %.1f | %.1f | %.1f%s | %s | %s | %.1f |" % (
            kind, small * 1000, large * 1000, factor,
            " FLAGGED" if factor > GROWTH_LIMIT else "", before, ratio, kib * 1024 / 1e6))
    os.remove(small_path)
    os.remove(large_path)
    print()
    return worst_growth, worst_ratio, failed


def verdict(met):
    return "met" if met else "NOT MET"


def instructions(command):
    """The instructions `command` executes, start-up included, as callgrind
    counts them: unlike CPU time, the same on a busy machine."""
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                            + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            check=True)
    return int(re.search(rb"Collected : (\d+)", result.stderr).group(1))


def output_size(command):
    """The number of bytes `command` writes to standard output."""
    with tempfile.TemporaryFile() as out:
        subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL, check=True)
        return out.tell()


def kinds(md2html, tohtml, peers, work):
    """Prints the table of document kinds; returns the kinds whose row is not
    met (a list, empty when all are)."""
    print("Document kinds, %d, %d and %d MiB each (gen_kinds.py); CPU time ratios, median"
          % (KIND_SMALL >> 20, KIND_MIDDLE >> 20, KIND_LARGE >> 20))
    print("of the ratios of %d rounds, each running the tools once in turns, the order"
          % KIND_RUNS)
    print("reversed every other round, at %d MiB; instructions are md4c's over md2html's"
          % (KIND_LARGE >> 20))
    print("at %d MiB, counted by callgrind; growth is md2html's CPU time per byte at %d MiB"
          % (KIND_SMALL >> 20, KIND_LARGE >> 20))
    print("over that at %d MiB (best runs); peaks are maximum resident sets over the input,"
          % (KIND_SMALL >> 20))
    print("at %d and %d MiB; the toHtml limit is (input + output + %.1f x input) / input:"
          % (KIND_MIDDLE >> 20, KIND_LARGE >> 20, KIND_TOHTML_SLACK))
    print()
    print("| kind | x md4c | x md4c instructions | x cmark-gfm | md2html peak %d MiB | "
          "md2html peak %d MiB | toHtml peak (limit) | growth | verdict |"
          % (KIND_MIDDLE >> 20, KIND_LARGE >> 20))
    print("|---|---:|---:|---:|---:|---:|---:|---:|---|")
    failed = []
    for kind, make in gen_kinds.KINDS.items():
        label = kind + (" (untuned)" if kind in gen_kinds.UNTUNED else "")
        large = generated(work, make, kind, KIND_LARGE)
        middle = generated(work, make, kind, KIND_MIDDLE)
        small = generated(work, make, kind, KIND_SMALL)
        size, small_size = os.path.getsize(large), os.path.getsize(small)
        tools = [("md2html", [md2html])] + peers
        cpu = {name: [] for name, _ in tools}
        small_cpu, peak = [], 0
        try:
            for round_number in range(KIND_RUNS):
                for name, command in in_turn(tools, round_number):
                    _, seconds, kib = run_once(command + [large], LARGE_CPU_LIMIT_S)
                    cpu[name].append(seconds)
                    if name == "md2html":
                        peak = max(peak, kib)
                small_cpu.append(run_once([md2html, small], LARGE_CPU_LIMIT_S)[1])
            growth = (min(cpu["md2html"]) / size) / (min(small_cpu) / small_size)
            # Before calling the growth too steep, time both sizes again.
            for _ in range(COMPARE_ROUNDS - 1):
                if growth <= KIND_GROWTH_TOLERANCE:
                    break
                best_large = min(run_once([md2html, large], LARGE_CPU_LIMIT_S)[1] for _ in range(3))
                best_small = min(run_once([md2html, small], LARGE_CPU_LIMIT_S)[1] for _ in range(3))
                growth = min(growth, (best_large / size) / (best_small / small_size))
            tohtml_peak = run_once([tohtml, large], LARGE_CPU_LIMIT_S)[2] * 1024 / size
            limit = 1 + output_size([md2html, large]) / size + KIND_TOHTML_SLACK
            middle_peak = (min(run_once([md2html, middle], LARGE_CPU_LIMIT_S)[2] for _ in range(3))
                           * 1024 / os.path.getsize(middle))
            instruction_ratio = (instructions(dict(peers)["md4c"] + [small]) /
                                 instructions([md2html, small])) if "md4c" in dict(peers) else 0
        except (Timeout, Failed, subprocess.CalledProcessError) as e:
            print("| %s | %s | | | | | | | NOT MET |" % (label, e or "timed out"))
            failed.append(kind)
            continue
        ratios = {name: statistics.median([theirs / ours
                                           for theirs, ours in zip(cpu[name], cpu["md2html"])])
                  for name, _ in peers}
        met = (ratios.get("md4c", 0) >= THROUGHPUT_GOAL_MD4C and
               instruction_ratio >= THROUGHPUT_GOAL_MD4C and
               max(middle_peak, peak * 1024 / size) <= KIND_MEMORY_GOAL and
               tohtml_peak <= limit and growth <= KIND_GROWTH_TOLERANCE)
        if not met:
            failed.append(kind)
        print("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f (%.2f) | %.2f | %s |" % (
            label, ratios.get("md4c", 0), instruction_ratio, ratios.get("cmark-gfm", 0),
            middle_peak, peak * 1024 / size, tohtml_peak, limit, growth, verdict(met)))
    print()
    return failed


INLINE_SIZE = 32 << 20


def inline_shapes(md2html, md4c, work):
    """Prints the table of inline shapes; returns the shapes whose md2html
    peak is above md4c's."""
    print("Inline shapes, one block of %d MiB each (gen_kinds.py INLINE_SHAPES): peak"
          % (INLINE_SIZE >> 20))
    print("resident sets of md2html and md4c, and over the input; md2html's may not")
    print("be above md4c's:")
    print()
    print("| shape | md2html peak MB | md4c peak MB | md2html / input | md4c / input | verdict |")
    print("|---|---:|---:|---:|---:|---|")
    failed = []
    for shape, make in gen_kinds.INLINE_SHAPES.items():
        path = generated(work, make, "inline-" + shape, INLINE_SIZE)
        size = os.path.getsize(path)
        peaks = {}
        for name, command in (("md2html", [md2html]), ("md4c", md4c)):
            try:
                peaks[name] = run_once(command + [path], LARGE_CPU_LIMIT_S)[2] * 1024
            except (Timeout, Failed) as e:
                peaks[name] = None
                problem = e or "timed out"
        if peaks["md2html"] is None:
            print("| %s | %s | | | | NOT MET |" % (shape, problem))
            failed.append(shape)
            continue
        theirs = peaks["md4c"]
        met = theirs is None or peaks["md2html"] <= theirs
        if not met:
            failed.append(shape)
        print("| %s | %.1f | %s | %.2f | %s | %s |" % (
            shape, peaks["md2html"] / 1e6, "failed" if theirs is None else "%.1f" % (theirs / 1e6),
            peaks["md2html"] / size, "" if theirs is None else "%.2f" % (theirs / size),
            verdict(met)))
        os.remove(path)
    print()
    return failed


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    build, work = argv[1], argv[2]
    baseline = argv[3] if len(argv) == 4 and os.access(argv[3], os.X_OK) else None
    os.makedirs(work, exist_ok=True)
    md2html = os.path.join(build, "md2html")
    md4c = os.path.join(build, "bench", "markdown", "md4c_render")
    tohtml = os.path.join(build, "bench", "markdown", "tohtml_render")
    tools = []
    if os.access(md2html, os.X_OK):
        tools.append(("md2html", [md2html]))
    else:
        print("md2html not found in %s: measuring the peers only" % build)
    tools.append(("cmark-gfm", ["cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink"]))
    tools.append(("md4c", [md4c]))
    goals = []  # (goal, figure, met)
    for title, make, stem in INPUTS:
        speed, memory = throughput(tools, title, large_input(work, make, stem))
        goals.append(("throughput >= %.1f x md4c, %s" % (THROUGHPUT_GOAL_MD4C, title),
                      "not measured" if speed is None else "%.2f" % speed,
                      speed is not None and speed >= THROUGHPUT_GOAL_MD4C))
        goals.append(("peak memory <= %.1f x input, %s" % (MEMORY_GOAL, title),
                      "not measured" if memory is None else "%.2f" % memory,
                      memory is not None and memory <= MEMORY_GOAL))
    if os.access(md2html, os.X_OK):
        failed_kinds = kinds(md2html, tohtml, tools[1:], work)
        goals.append(("every document kind: x md4c >= %.1f in CPU time and in instructions, "
                      "md2html peak <= %.1f x input at %d and %d MiB, toHtml within its limit, "
                      "growth <= %.2f" % (
                          THROUGHPUT_GOAL_MD4C, KIND_MEMORY_GOAL, KIND_MIDDLE >> 20,
                          KIND_LARGE >> 20, KIND_GROWTH_TOLERANCE),
                      "not met: " + ", ".join(failed_kinds) if failed_kinds else
                      "all %d kinds" % len(gen_kinds.KINDS),
                      not failed_kinds))
        failed_shapes = inline_shapes(md2html, tools[-1][1], work)
        goals.append(("every inline shape: md2html peak <= md4c peak",
                      "not met: " + ", ".join(failed_shapes) if failed_shapes else
                      "all %d shapes" % len(gen_kinds.INLINE_SHAPES),
                      not failed_shapes))
        (growth_factor, growth_kind), (ratio, ratio_kind), failed = growth(md2html, baseline, work)
        problems = " (%s FLAGGED)" % ", ".join(failed) if failed else ""
        goals.append(("pathological growth <= %d for a tenfold input" % GROWTH_LIMIT,
                      "worst %.1f, %s%s" % (growth_factor, growth_kind, problems),
                      growth_factor <= GROWTH_LIMIT and not failed))
        goals.append(("no pathological input slower than the baseline",
                      "worst %.2f x, %s" % (ratio, ratio_kind) if baseline else "no baseline",
                      baseline is not None and ratio <= SLOWER_TOLERANCE))
    print("Goals")
    print()
    print("| goal | figure | verdict |")
    print("|---|---|---|")
    for goal, figure, met in goals:
        print("| %s | %s | %s |" % (goal, figure, verdict(met)))
    print()
    return 0 if goals and all(met for _, _, met in goals) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
