#!/usr/bin/env bash
# One 1 GiB upload to the local bucket stand-in over TLS: the uploader's peak
# memory (goal: under 32 MiB, the body streamed from the file) and its
# throughput as a ratio to the curl command-line tool's `curl -T` of the same
# file to the same server in the same run (goal: at least 0.8).
#   run.sh BUILD_DIR   (a Release build configured with -DCVSYNC_BENCH=ON)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
driver=$build/bench/upload/upload_driver
source "$root/scripts/stand-ins.sh"
use_scratch_dir

"$root/tests/servers/make_test_ca.sh" "$work/ca" acct.localhost '*.acct.localhost' >/dev/null
start_stand_in server /usr/bin/python3 "$root/tests/servers/s3_server.py" --port 0 \
  --dir "$work/store" --access-key AKBENCH --secret SKBENCH --endpoint-host acct.localhost \
  --cert "$work/ca/server.pem" --key "$work/ca/server.key"
mkdir "$work/no-authorities"
export SSL_CERT_FILE=$work/ca/ca.pem SSL_CERT_DIR=$work/no-authorities
unset HTTPS_PROXY https_proxy

size=$((1024 * 1024 * 1024))
truncate -s "$size" "$work/body.bin"  # sparse: reading it costs no disk
status=0

# measure NAME KEY COMMAND...: runs the command, checks that the store holds
# KEY with the full size, and leaves seconds and peak RSS (KiB) in $seconds
# and $rss_kib.
measure() {
  local name=$1 key=$2
  shift 2
  /usr/bin/time -f '%e %M' -o "$work/time" "$@"
  read -r seconds rss_kib <"$work/time"
  local stored
  stored=$(awk -F'\t' -v k="$key" '$1 == "STORED" && $3 == k { s = $4 } END { print s }' "$work/server.out")
  if [ "$stored" != "$size" ]; then
    echo "$name: store holds ${stored:-nothing} for $key, expected $size bytes" >&2
    status=1
  fi
  rm -f "$work"/store/[0-9a-f]*  # keep the disk use to one copy
}

ours() {
  measure uploader "big-$1.bin" "$driver" acct "localhost:$port" "https://pub.example/docs" \
    AKBENCH SKBENCH "$work/body.bin" "big-$1.bin"
}

peer() {
  measure "curl -T" "curl-$1.bin" curl -sS -o /dev/null --cacert "$SSL_CERT_FILE" \
    --aws-sigv4 "aws:amz:auto:s3" --user AKBENCH:SKBENCH -H "Accept: */*" \
    -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" -H "Content-Length: $size" -T "$work/body.bin" \
    "https://docs.acct.localhost:$port/curl-$1.bin?x-id=PutObject"
}

# Two rounds, the order swapped in the second: the first transfer of a run
# pays for filling the page cache. The best time of each counts.
ours_seconds=1e9 ours_rss=0 curl_seconds=1e9 curl_rss=0
for round in 1 2; do
  for who in ours peer; do
    [ "$round" = 2 ] && who=$([ "$who" = ours ] && echo peer || echo ours)
    "$who" "$round"
    if [ "$who" = ours ]; then
      ours_seconds=$(awk -v a="$ours_seconds" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
      ours_rss=$((rss_kib > ours_rss ? rss_kib : ours_rss))
    else
      curl_seconds=$(awk -v a="$curl_seconds" -v b="$seconds" 'BEGIN { print (b < a ? b : a) }')
      curl_rss=$((rss_kib > curl_rss ? rss_kib : curl_rss))
    fi
  done
done

row() {
  printf '%-28s %9.2f %11.1f %13.1f\n' "$1" "$2" \
    "$(awk -v s="$size" -v t="$2" 'BEGIN { print s / 1048576 / (t > 0 ? t : 0.01) }')" \
    "$(awk -v r="$3" 'BEGIN { print r / 1024 }')"
}
printf '%-28s %9s %11s %13s\n' "1 GiB upload, best of 2" seconds "MiB/s" "peak RSS MiB"
row uploader "$ours_seconds" "$ours_rss"
row "curl -T (same server)" "$curl_seconds" "$curl_rss"
ratio=$(awk -v o="$ours_seconds" -v c="$curl_seconds" 'BEGIN { printf "%.2f", (o > 0 ? c / o : 0) }')
echo "throughput ratio uploader/curl: $ratio"
if [ "$ours_rss" -ge $((32 * 1024)) ]; then
  echo "uploader: peak RSS $((ours_rss / 1024)) MiB, goal is under 32 MiB" >&2
  status=1
fi
if awk -v r="$ratio" 'BEGIN { exit !(r < 0.8) }'; then
  echo "uploader: throughput ratio $ratio to curl -T, goal is at least 0.8" >&2
  status=1
fi
exit $status
