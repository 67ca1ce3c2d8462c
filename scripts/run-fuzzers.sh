#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a bounded time each.
#   run-fuzzers.sh BUILD_DIR SECONDS
# A crash or a sanitizer report fails the script.
set -euo pipefail
build=$1
seconds=$2
IFS=";" read -r -a fuzzers < "$build/fuzzers.txt" || true  # one line, no newline
[ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzz targets built" >&2; exit 1; }
for fuzzer in "${fuzzers[@]}"; do
  corpus="$build/corpus/$fuzzer"
  mkdir -p "$corpus"
  echo "fuzzing $fuzzer for ${seconds}s" >&2
  "$build/$(find "$build" -name "$fuzzer" -type f -perm -u+x -printf '%P\n' | head -n 1)" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" \
    > "$build/$fuzzer.log" 2>&1 || { tail -n 60 "$build/$fuzzer.log" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units' "$build/$fuzzer.log" >&2 || true
done
echo "fuzzing: ${#fuzzers[@]} targets, no crash" >&2
