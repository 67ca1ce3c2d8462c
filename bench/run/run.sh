#!/usr/bin/env bash
# Whole-run figures against loopback stand-ins of the export service and
# the bucket.
#
# First publication: cvsync's of 3 documents x 3 formats (md ~10 KB, pdf
# ~150 KB, docx ~40 KB), beside the same job scripted with curl and
# `aws s3 cp`, and with curl and one `rclone copy` (peers.sh). The jobs take
# turns, RUNS times each; every cvsync run starts from empty directories, so
# it downloads and uploads every format.
#
# The check of the bucket: an unchanged run of 3 documents x 4 formats (md,
# pdf, docx, html) with cloudflare.r2.verify true (a HEAD per object, 12)
# against the same run with it false (no request to the bucket). Both
# download the 3 md exports; the ratio says what the check adds to them.
#
# Wall time is taken around each job. Peak RSS is GNU time's %M: for cvsync
# its own process; for a scripted peer the largest single process among the
# script and everything it ran (wait4 reports the maximum over the waited-for
# descendants), that is the aws or rclone process. Both are medians.
#
# The rclone job runs against relaxed_s3_server.py, since rclone cannot pass
# the S3 stand-in as it is (see there); its ratio is taken against a cvsync
# run on that same relaxed server.
#   run.sh BUILD_DIR   (a Release build; the binary is BUILD_DIR/cvsync)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cvsync=$build/cvsync
servers=$root/tests/servers
RUNS=3
docs=(en:cv-en de:cv-de fr:cv-fr)  # name:export ID
formats=(md pdf docx)
files=$((${#docs[@]} * ${#formats[@]}))
source "$root/scripts/stand-ins.sh"
use_scratch_dir
unset HTTPS_PROXY https_proxy HTTP_PROXY http_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
# The Python stand-ins and the aws plugin leave no byte-code in the source tree.
export PYTHONDONTWRITEBYTECODE=1

"$servers/make_test_ca.sh" "$work/ca" localhost export-content.localhost 127.0.0.1 bench.localhost '*.bench.localhost' >/dev/null
mkdir "$work/no-authorities"
tls=(--cert "$work/ca/server.pem" --key "$work/ca/server.key")
/usr/bin/python3 "$here/make_exports.py" "$work/exports" "${docs[@]#*:}"

start_stand_in export /usr/bin/python3 "$servers/export_store.py" --root "$work/exports" "${tls[@]}"
export_port=$port
s3_args=(--access-key BENCHKEY --secret bench-secret --endpoint-host bench.localhost "${tls[@]}")
start_stand_in s3-strict /usr/bin/python3 "$servers/s3_server.py" --dir "$work/store-strict" "${s3_args[@]}"
strict_port=$port
start_stand_in s3-relaxed /usr/bin/python3 "$here/relaxed_s3_server.py" --dir "$work/store-relaxed" "${s3_args[@]}"
relaxed_port=$port

# cvsync's working directory for a given bucket stand-in.
cvsync_dir() {  # NAME S3_PORT [BUCKET VERIFY FORMAT...]
  mkdir -p "$work/$1"
  local list="" d bucket=${3:-cv-cvsync} verify=${4:-true}
  local job_formats=("${@:5}")
  [ ${#job_formats[@]} -gt 0 ] || job_formats=("${formats[@]}")
  for d in "${docs[@]}"; do list+="${list:+, }{\"name\": \"${d%%:*}\", \"id\": \"${d#*:}\"}"; done
  cat >"$work/$1/config.json" <<JSON
{
  "cloudflare": {
    "account_id": "bench",
    "endpoint_domain": "localhost:$2",
    "r2": {
      "public_api": "https://pub.example.com/$bucket",
      "access_key_id": "BENCHKEY",
      "secret_access_key": "bench-secret",
      "verify": $verify
    }
  },
  "documents": {
    "export_host": "localhost:$export_port",
    "dirs": {"output": "out", "archive": "archive"},
    "list": [$list],
    "formats": [$(printf '"%s", ' "${job_formats[@]}" | sed 's/, $//')]
  }
}
JSON
}
cvsync_dir cvsync "$strict_port"
cvsync_dir cvsync-relaxed "$relaxed_port"

cat >"$work/aws.config" <<CONF
[default]
region = auto
s3 =
  addressing_style = path
  multipart_threshold = 1GB
[plugins]
cli_legacy_plugin_path = $here
aws_put_shape = aws_put_shape
CONF
export BENCH_CA=$work/ca/ca.pem BENCH_EXPORT=https://localhost:$export_port BENCH_DOCS="${docs[*]}" \
  BENCH_FORMATS="${formats[*]}" BENCH_AK=BENCHKEY BENCH_SK=bench-secret BENCH_AWS_CONFIG=$work/aws.config

# Each job: its bucket, the stand-in that holds it, and its command.
declare -A bucket server
bucket=([cvsync]=cv-cvsync [cvsync-relaxed]=cv-cvsync [aws]=cv-aws [rclone]=cv-rclone)
server=([cvsync]=s3-strict [cvsync-relaxed]=s3-relaxed [aws]=s3-strict [rclone]=s3-relaxed)
command_of() {  # JOB: sets cmd and empties the job's directories
  case $1 in
    cvsync*)
      rm -rf "$work/$1/out" "$work/$1/archive"
      cmd=(env -C "$work/$1" SSL_CERT_FILE="$BENCH_CA" SSL_CERT_DIR="$work/no-authorities" "$cvsync")
      ;;
    aws | rclone)
      rm -rf "$work/$1-out"
      local s3_port=$strict_port
      [ "$1" = rclone ] && s3_port=$relaxed_port
      cmd=(env BENCH_S3="https://localhost:$s3_port" BENCH_BUCKET="${bucket[$1]}"
        bash "$here/peers.sh" "$1" "$work/$1-out")
      ;;
  esac
}

tab=$'\t'
stored() {  # JOB: objects stored so far in the job's bucket
  grep -c "^STORED$tab${bucket[$1]}$tab" "$work/${server[$1]}.out" || true
}

# run_once JOB: one timed run; appends "seconds KiB" to $work/JOB.times.
run_once() {
  local job=$1 before began ended
  command_of "$job"
  before=$(stored "$job")
  began=$EPOCHREALTIME
  if ! /usr/bin/time -f %M -o "$work/rss" "${cmd[@]}" >"$work/$job.log" 2>&1; then
    echo "$job failed:" >&2
    cat "$work/$job.log" >&2
    exit 1
  fi
  ended=$EPOCHREALTIME
  if grep -q 'level=ERROR' "$work/$job.log" || [ $(($(stored "$job") - before)) -ne "$files" ]; then
    echo "$job did not store the $files files:" >&2
    cat "$work/$job.log" >&2
    exit 1
  fi
  echo "$(awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.4f", b - a }') $(tail -n1 "$work/rss")" \
    >>"$work/$job.times"
}

jobs=(cvsync aws cvsync-relaxed rclone)
for _ in $(seq $RUNS); do
  for job in "${jobs[@]}"; do run_once "$job"; done
done

# Every bucket holds exactly the exports, byte for byte.
/usr/bin/python3 - "$work" "${formats[*]}" "${docs[@]}" <<'PY'
import hashlib, json, os, sys
work, formats = sys.argv[1], sys.argv[2].split()
docs = [d.split(":") for d in sys.argv[3:]]
want = {}
for name, doc_id in docs:
    for fmt in formats:
        with open(os.path.join(work, "exports", "%s.%s" % (doc_id, fmt)), "rb") as f:
            want["varnholt-cv-%s.%s" % (name, fmt)] = hashlib.sha256(f.read()).hexdigest()
bad = False
for store, buckets in (("store-strict", ("cv-cvsync", "cv-aws")),
                       ("store-relaxed", ("cv-cvsync", "cv-rclone"))):
    with open(os.path.join(work, store, "index.json")) as f:
        index = json.load(f)
    for bucket in buckets:
        got = {e["key"]: e["sha256"] for e in index if e["bucket"] == bucket}
        if got != want:
            print("%s/%s does not hold the exports: %s" % (store, bucket, sorted(got)),
                  file=sys.stderr)
            bad = True
sys.exit(1 if bad else 0)
PY

median() {  # JOB COLUMN
  cut -d' ' -f"$2" "$work/$1.times" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

printf '%d documents x %d formats (%s), first publication; medians of %d runs\n' \
  ${#docs[@]} ${#formats[@]} "${formats[*]}" $RUNS
printf '%-30s %8s %8s %7s   %9s %9s %7s\n' "peer job" "peer s" "cvsync s" ratio \
  "peer MiB" "cvsync MiB" ratio
row() {  # LABEL PEER CVSYNC_JOB
  local pw cw pr cr
  pw=$(median "$2" 1) cw=$(median "$3" 1) pr=$(median "$2" 2) cr=$(median "$3" 2)
  awk -v l="$1" -v pw="$pw" -v cw="$cw" -v pr="$pr" -v cr="$cr" 'BEGIN {
    printf "%-30s %8.3f %8.3f %7.2f   %9.1f %9.1f %7.2f\n", l, pw, cw, cw / pw, pr / 1024, cr / 1024, cr / pr
  }'
}
row "curl + aws s3 cp" aws cvsync
row "curl + rclone copy (relaxed)" rclone cvsync-relaxed
echo "ratio = cvsync / peer; peak RSS: cvsync's process, a peer's largest process"

# The check of the bucket: both jobs first publish, then take turns at
# unchanged runs, CHECK_RUNS times each.
CHECK_RUNS=11
check_formats=(md pdf docx html)
cvsync_dir check-on "$strict_port" cv-check-on true "${check_formats[@]}"
cvsync_dir check-off "$strict_port" cv-check-off false "${check_formats[@]}"
requests() {  # BUCKET: requests for it answered so far
  grep -c "^REQUEST$tab[A-Z]*$tab$1\\." "$work/s3-strict.out" || true
}
check_run() {  # JOB: one timed unchanged run; appends its seconds to $work/JOB.times
  local job=$1 began ended
  began=$EPOCHREALTIME
  env -C "$work/$job" SSL_CERT_FILE="$BENCH_CA" SSL_CERT_DIR="$work/no-authorities" "$cvsync" \
    >"$work/$job.log" 2>&1 || { cat "$work/$job.log" >&2; exit 1; }
  ended=$EPOCHREALTIME
  grep -q ' published=0 unchanged=3 failed=0 republished=0$' "$work/$job.log" ||
    { echo "$job was not an unchanged run:" >&2; cat "$work/$job.log" >&2; exit 1; }
  awk -v a="$began" -v b="$ended" 'BEGIN { printf "%.4f\n", b - a }' >>"$work/$job.times"
}
for job in check-on check-off; do
  env -C "$work/$job" SSL_CERT_FILE="$BENCH_CA" SSL_CERT_DIR="$work/no-authorities" "$cvsync" \
    >"$work/$job.log" 2>&1 || { cat "$work/$job.log" >&2; exit 1; }
done
on_before=$(requests cv-check-on) off_before=$(requests cv-check-off)
for _ in $(seq $CHECK_RUNS); do
  check_run check-on
  check_run check-off
done
on_requests=$((($(requests cv-check-on) - on_before) / CHECK_RUNS))
off_requests=$((($(requests cv-check-off) - off_before) / CHECK_RUNS))
echo
printf '%d documents x %d formats (%s), unchanged run; medians of %d runs\n' \
  ${#docs[@]} ${#check_formats[@]} "${check_formats[*]}" $CHECK_RUNS
awk -v on="$(median check-on 1)" -v off="$(median check-off 1)" -v ron="$on_requests" \
  -v roff="$off_requests" 'BEGIN {
  printf "%-30s %12s %11s %7s   %s\n", "run", "verify off s", "verify on s", "ratio", "bucket requests (on / off)"
  printf "%-30s %12.3f %11.3f %7.2f   %d / %d\n", "unchanged, 3 exports", off, on, on / off, ron, roff
  verdict = on / off < 2 ? "met" : "MISSED"
  printf "ratio = verify on / verify off; goal: below 2 (the check costs less than the run it follows): %s\n", verdict
}'
