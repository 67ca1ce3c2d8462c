# Shared by the scripts that start loopback stand-ins (the demo and the
# benchmarks); source it, then set $stand_in_dir to a scratch directory, or
# call use_scratch_dir.
stand_in_pids=()

# Makes a throw-away directory, leaves it in $work and $stand_in_dir, and
# stops the stand-ins and removes it when the script exits.
use_scratch_dir() {
  work=$(mktemp -d)
  stand_in_dir=$work
  trap 'stop_stand_ins; rm -rf "$work"' EXIT
}

# start_stand_in NAME COMMAND...: starts a stand-in that prints its port as
# its first output line, in the background, and leaves the port in $port.
# Gives up after 10 seconds.
start_stand_in() {
  local name=$1
  shift
  "$@" >"$stand_in_dir/$name.out" 2>"$stand_in_dir/$name.err" &
  stand_in_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$stand_in_dir/$name.out" ] && break
    sleep 0.1
  done
  port=$(head -n 1 "$stand_in_dir/$name.out")
  [ -n "$port" ] || { echo "$name did not start: $(cat "$stand_in_dir/$name.err")" >&2; exit 1; }
}

# Ends every stand-in started so far.
stop_stand_ins() {
  local pid
  for pid in "${stand_in_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
