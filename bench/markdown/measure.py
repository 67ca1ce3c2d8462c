#!/usr/bin/python3
"""Measures md2html against cmark-gfm and md4c, and md2html's growth on
pathological inputs. Called by run.sh.

    measure.py BUILD_DIR WORK_DIR

Times are the CPU times (user and system) of the whole process, start-up
included and output to /dev/null, the best of several runs: on a shared
machine they vary far less than wall-clock times, which are shown beside them.
Peak memory is GNU time's maximum resident set size. MB are 10^6 bytes.
"""

import hashlib
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import gen_markdown

GENERATOR = gen_markdown.__file__
GNU_TIME = "/usr/bin/time"

VARIED_SIZE = 20_000_000
VARIED_RUNS = 3
PATHOLOGICAL_SMALL = 200_000
PATHOLOGICAL_FACTOR = 10
PATHOLOGICAL_RUNS = 3
GROWTH_LIMIT = 12
# CPU seconds one run may take; a run that needs more is stopped and
# reported.
VARIED_CPU_LIMIT_S = 30
PATHOLOGICAL_CPU_LIMIT_S = 5
# A run is also stopped after this many times its CPU limit in wall time (the
# machine may be busy with other work).
WALL_LIMIT_FACTOR = 6
# Address space of one run, in bytes.
MEMORY_LIMIT = 4 << 30

THROUGHPUT_GOAL_CMARK = 1.0  # md2html at least as fast as cmark-gfm
THROUGHPUT_GOAL_MD4C = 0.5   # and at least half as fast as md4c
MEMORY_GOAL = 5.0            # peak memory at most 5 times the input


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


def varied_input(work):
    """The large input, regenerated only when the generator has changed."""
    with open(GENERATOR, "rb") as f:
        stamp = hashlib.sha256(f.read()).hexdigest()[:12]
    path = os.path.join(work, "varied-%d-%s.md" % (VARIED_SIZE, stamp))
    if not os.path.exists(path):
        for old in os.listdir(work):
            if old.startswith("varied-"):
                os.remove(os.path.join(work, old))
        gen_markdown.write(gen_markdown.varied(VARIED_SIZE), path + ".tmp")
        os.rename(path + ".tmp", path)
    return path


def throughput(tools, work):
    path = varied_input(work)
    size = os.path.getsize(path)
    print("Varied Markdown, %.1f MB, %d runs each; throughput on the best CPU time"
          % (size / 1e6, VARIED_RUNS))
    print()
    print("| tool | best CPU s | median CPU s | best wall s | MB/s | peak RSS MB | peak RSS / input |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    rates, memory = {}, {}
    for name, command in tools:
        try:
            wall, cpu, median, kib = run_best(command + [path], VARIED_RUNS, VARIED_CPU_LIMIT_S)
        except (Timeout, Failed) as e:
            problem = "> %d s" % VARIED_CPU_LIMIT_S if isinstance(e, Timeout) else str(e)
            print("| %s | %s | | | | | |" % (name, problem))
            continue
        rates[name] = size / 1e6 / cpu
        memory[name] = kib * 1024 / size
        print("| %s | %.3f | %.3f | %.3f | %.1f | %.1f | %.2f |" % (
            name, cpu, median, wall, rates[name], kib * 1024 / 1e6, memory[name]))
    met = True
    if "md2html" in rates:
        for peer, goal in (("cmark-gfm", THROUGHPUT_GOAL_CMARK), ("md4c", THROUGHPUT_GOAL_MD4C)):
            if peer in rates:
                ratio = rates["md2html"] / rates[peer]
                met = met and ratio >= goal
                print("| md2html / %s | | | | %.2f (goal >= %.1f%s) | | |" % (
                    peer, ratio, goal, "" if ratio >= goal else ", MISSED"))
        ratio = memory["md2html"]
        met = met and ratio <= MEMORY_GOAL
        print("| md2html memory | | | | | | %.2f (goal <= %.0f%s) |" % (
            ratio, MEMORY_GOAL, "" if ratio <= MEMORY_GOAL else ", MISSED"))
    print()
    return met


def growth(md2html, work):
    empty = os.path.join(work, "empty.md")
    open(empty, "w").close()
    _, startup, _, _ = run_best([md2html, empty], 5, PATHOLOGICAL_CPU_LIMIT_S)
    os.remove(empty)
    large_size = PATHOLOGICAL_SMALL * PATHOLOGICAL_FACTOR
    print("Pathological inputs through md2html at %d and %d kB, best CPU time of %d runs"
          % (PATHOLOGICAL_SMALL // 1000, large_size // 1000, PATHOLOGICAL_RUNS))
    print("(start-up on an empty input: %.1f ms, included in every time; a linear"
          % (startup * 1000))
    print("parser grows about %d times; flagged above %d or past %d CPU s):"
          % (PATHOLOGICAL_FACTOR, GROWTH_LIMIT, PATHOLOGICAL_CPU_LIMIT_S))
    print()
    print("| input | small ms | large ms | growth | peak RSS MB (large) |")
    print("|---|---:|---:|---:|---:|")
    small_path = os.path.join(work, "small.md")
    large_path = os.path.join(work, "large.md")
    flagged = []
    for kind, make in gen_markdown.PATHOLOGICAL.items():
        gen_markdown.write(make(PATHOLOGICAL_SMALL), small_path)
        gen_markdown.write(make(large_size), large_path)
        small = large = None
        try:
            _, small, _, _ = run_best([md2html, small_path], PATHOLOGICAL_RUNS, PATHOLOGICAL_CPU_LIMIT_S)
            _, large, kib = run_once([md2html, large_path], PATHOLOGICAL_CPU_LIMIT_S)
            if large < 1.0:  # cheap enough to take the best of several
                _, best, _, peak = run_best([md2html, large_path], PATHOLOGICAL_RUNS - 1,
                                          PATHOLOGICAL_CPU_LIMIT_S)
                large, kib = min(large, best), max(kib, peak)
        except (Timeout, Failed) as e:
            flagged.append(kind)
            problem = "> %d" % (PATHOLOGICAL_CPU_LIMIT_S * 1000) if isinstance(e, Timeout) else str(e)
            print("| %s | %s | %s | FLAGGED | |" % (
                kind, problem if small is None else "%.1f" % (small * 1000),
                "" if small is None else problem))
            continue
        factor = large / small
        if factor > GROWTH_LIMIT:
            flagged.append(kind)
        print("| %s | %.1f | %.1f | %.1f%s | %.1f |" % (
            kind, small * 1000, large * 1000, factor,
            " FLAGGED" if factor > GROWTH_LIMIT else "", kib * 1024 / 1e6))
    os.remove(small_path)
    os.remove(large_path)
    print()
    print("Growth above %d: %s" % (GROWTH_LIMIT, ", ".join(flagged) if flagged else "none"))
    return not flagged


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    build, work = argv[1], argv[2]
    os.makedirs(work, exist_ok=True)
    md2html = os.path.join(build, "md2html")
    md4c = os.path.join(build, "bench", "markdown", "md4c_render")
    tools = []
    if os.access(md2html, os.X_OK):
        tools.append(("md2html", [md2html]))
    else:
        print("md2html not found in %s: measuring the peers only" % build)
    tools.append(("cmark-gfm", ["cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink"]))
    tools.append(("md4c", [md4c]))
    ok = throughput(tools, work)
    if os.access(md2html, os.X_OK):
        ok = growth(md2html, work) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
