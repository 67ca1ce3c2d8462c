#!/usr/bin/env bash
# Peak memory of a whole run of the real cvsync binary, against loopback
# stand-ins of the export service and the bucket, for one document whose md
# export is about as large as an export body may be (256 MiB): 250 MiB of
# "&<", whose rendering is 4.5 times that, 250 MiB of ordinary Markdown,
# and 250 MiB of each inline shape of the Markdown benchmark (one
# paragraph of emphasis, of code spans, ..., one list whose items hold a
# quote, one table); and the "&<" body once more as a txt export, which is
# not rendered. The body is held once, the rendering is written as it is
# made, and an export whose rendering would take more than 256 MiB beside
# the body is refused before it is written, so the goal is a peak within
# twice the body cap plus 64 MiB (576 MiB) whatever the export, published
# whole or refused. Beside each md run, md2html on the same file: the
# renderer's own peak (the whole input held, the HTML streamed).
#   large_markdown.sh BUILD_DIR   (the binary is BUILD_DIR/cvsync)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
servers=$root/tests/servers
source "$root/scripts/stand-ins.sh"
use_scratch_dir
unset HTTPS_PROXY https_proxy NO_PROXY no_proxy
export PYTHONDONTWRITEBYTECODE=1

size=$((250 * 1024 * 1024))
goal_mib=$((2 * 256 + 64))
"$servers/make_test_ca.sh" "$work/ca" localhost export-content.localhost bench.localhost \
  '*.bench.localhost' >/dev/null
mkdir "$work/no-authorities" "$work/exports"
shapes=$(/usr/bin/python3 "$root/bench/markdown/gen_kinds.py" shapes)
# make_export NAME: writes the export NAME (doc-NAME.FORMAT) of $size bytes.
make_export() {
  local name=$1
  case $name in
    shape-*.md)
      local shape=${name#shape-}
      /usr/bin/python3 "$root/bench/markdown/gen_kinds.py" inline "${shape%.md}" "$size" "$work/exports/doc-$name"
      return
      ;;
  esac
  /usr/bin/python3 - "$work/exports/doc-$name" "$size" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
block = "".join(
    "## Position %d: *Example Corp*\n\nDesigned and built the **storage** service, "
    "cutting latency by %d%% ([report](https://example.com/r/%d)); mentored `C++` and Go.\n\n"
    "- Release pipeline, reviews and on-call\n- Cost and reliability work with the data team\n\n"
    % (i, i % 90 + 5, i) for i in range(40)).encode()
unit = block if "text" in path else b"&<"
with open(path, "wb") as f:
    whole, rest = divmod(size, len(unit))
    for _ in range(whole // 1024):
        f.write(unit * 1024)
    f.write(unit * (whole % 1024) + unit[:rest])
PY
}
tls=(--cert "$work/ca/server.pem" --key "$work/ca/server.key")
start_stand_in export /usr/bin/python3 "$servers/export_store.py" --root "$work/exports" "${tls[@]}"
export_port=$port
start_stand_in s3 /usr/bin/python3 "$servers/s3_server.py" --dir "$work/store" --access-key BENCHKEY \
  --secret bench-secret --endpoint-host bench.localhost "${tls[@]}"
s3_port=$port

status=0
printf '%-36s %9s %9s %13s %13s %9s  %s\n' export "body MiB" "html MiB" "peak RSS MiB" "md2html MiB" "goal MiB" outcome
for export in amp.md text.md amp.txt $(printf 'shape-%s.md ' $shapes); do
  name=${export%.*} format=${export##*.}
  dir=$work/run-$export
  mkdir -p "$dir"
  make_export "$export"
  body=$(stat -c %s "$work/exports/doc-$export")
  cat >"$dir/config.json" <<JSON
{
  "cloudflare": {"account_id": "bench", "endpoint_domain": "localhost:$s3_port",
    "r2": {"public_api": "https://pub.bench.localhost/cv", "access_key_id": "BENCHKEY",
           "secret_access_key": "bench-secret"}},
  "documents": {"export_host": "localhost:$export_port", "dirs": {"output": "out", "archive": "archive"},
    "list": [{"name": "en", "id": "doc-$name"}], "formats": ["$format"]}
}
JSON
  (cd "$dir" && SSL_CERT_FILE="$work/ca/ca.pem" SSL_CERT_DIR="$work/no-authorities" \
     /usr/bin/time -f %M -o "$work/rss" "$build/cvsync" 2>"$dir/records") && run_status=0 || run_status=$?
  outcome=published
  if [ "$run_status" = 0 ] && ! grep -q level=ERROR "$dir/records" &&
     [ "$(stat -c %s "$dir/out/en.$format")" = "$body" ]; then
    :
  elif [ "$run_status" = 3 ] && [ "$format" = md ] &&
       grep -q 'err="the md export cannot be rendered within 256 MiB: ' "$dir/records" && [ ! -e "$dir/out/en.md" ]; then
    outcome=refused
  else
    echo "$export: neither published whole nor refused (status $run_status): $(cat "$dir/records")" >&2
    status=1
    outcome=failed
  fi
  rss_mib=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/rss" | tail -n1)
  html_mib=- renderer_mib=-
  if [ "$format" = md ]; then
    # The run keeps no rendering it does not publish: md2html tells its size.
    html_bytes=$(/usr/bin/time -f %M -o "$work/rss" "$build/md2html" "$work/exports/doc-$export" | wc -c)
    html_mib=$((html_bytes >> 20))
    renderer_mib=$(awk '{ printf "%.0f", $1 / 1024 }' "$work/rss" | tail -n1)
  fi
  case $name in
    text) label="ordinary Markdown as $format" ;;
    shape-*) label="${name#shape-} as $format" ;;
    *) label="\"&<\" x $((size / 2)) as $format" ;;
  esac
  printf '%-36s %9d %9s %13d %13s %9d  %s\n' "$label" $((body >> 20)) "$html_mib" "$rss_mib" "$renderer_mib" "$goal_mib" "$outcome"
  if [ "$rss_mib" -gt "$goal_mib" ]; then
    echo "$export: peak RSS $rss_mib MiB is over the goal of $goal_mib MiB" >&2
    status=1
  fi
  rm -rf "$dir/out" "$work/exports/doc-$export"
done
exit $status
