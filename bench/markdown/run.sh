#!/usr/bin/env bash
# Markdown benchmark: md2html against cmark-gfm and md4c on about 20 MB of
# varied Markdown and on 20 MB shaped like a Google Docs export (throughput,
# peak memory); then one document of each kind (gen_kinds.py: CVs, exports,
# CRLF and lone-CR line ends, headings, lists, nesting, tables, prose,
# references, addresses, deep nesting, academic CVs, labelled paragraphs,
# READMEs, distinct headings, dense smart punctuation, definitions filling
# half the text, exports with images; kinds never tuned on) at 2, 8 and
# 20 MiB, with the instructions against md4c's (callgrind), md2html's and
# toHtml's peak memory and the growth per byte;
# then md2html's peak memory against md4c's on one 32 MiB block of each
# inline shape (emphasis, code spans, links, brackets, hard breaks, list
# items holding a quote, table rows); then md2html's growth on pathological
# inputs ten times apart in size, each also timed with the baseline md2html
# for comparison.
#   run.sh BUILD_DIR   (a Release build configured with -DCVSYNC_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

# The md2html that the pathological inputs must not be slower than: the
# last revision before the renderer was tuned for speed, built once from git
# into the build directory.
baseline_revision=ab0c8644f9bd8605df9525c90f28be9b5e4e4cb4
baseline=$build/bench-markdown/baseline

for tool in /usr/bin/python3 /usr/bin/time valgrind cmark-gfm "$build/bench/markdown/md4c_render" \
            "$build/bench/markdown/tohtml_render"; do
  if ! command -v "$tool" >/dev/null; then
    echo "markdown benchmark: $tool is missing (scripts/install-deps.sh bench, and a build with -DCVSYNC_BENCH=ON)" >&2
    exit 1
  fi
done

if [ ! -x "$baseline/md2html" ]; then
  top=$(git -C "$here" rev-parse --show-toplevel 2>/dev/null || true)
  if [ -n "$top" ] && git -C "$top" cat-file -e "$baseline_revision^{commit}" 2>/dev/null; then
    echo "building the baseline md2html (${baseline_revision:0:12})"
    rm -rf "$baseline"
    mkdir -p "$baseline/src"
    git -C "$top" archive "$baseline_revision" | tar -x -C "$baseline/src"
    cmake -S "$baseline/src" -B "$baseline/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$baseline/build" -j "$(nproc)" --target md2html >/dev/null
    cp "$baseline/build/md2html" "$baseline/md2html"
    rm -rf "$baseline/src" "$baseline/build"
  else
    echo "markdown benchmark: revision $baseline_revision is not in this checkout; no baseline" >&2
  fi
fi

exec /usr/bin/python3 -B "$here/measure.py" "$build" "$build/bench-markdown" "$baseline/md2html"
