#!/usr/bin/env bash
# Start-up time of the client: from its start to its "Server Selection"
# window shown on the X display, with fresh settings; with the CPU time the
# client had used by then (its own figure, less affected by a busy machine
# than the wall time) and its RSS.
# Run by hand under Xvfb (packages xvfb and x11-utils):
#   xvfb-run -a -s "-screen 0 1920x1080x24" benchmarks/startup.sh build/sim/client/veltrane-nv-client [RUNS (3)]
set -euo pipefail
client=$(realpath "${1:?usage: startup.sh CLIENT [RUNS]}")
runs=${2:-3}

for run in $(seq 1 "$runs"); do
  home=$(mktemp -d)
  start=$(date +%s%N)
  (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=xcb exec "$client") \
    >"$home/client.log" 2>&1 &
  pid=$!
  shown=""
  for _ in $(seq 1 2000); do
    if xwininfo -name "Server Selection" 2>/dev/null | grep -q IsViewable; then
      shown=$(date +%s%N)
      break
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.005
  done
  rss=$(awk '/^VmRSS:/ { printf "%.0f", $2 / 1024 }' "/proc/$pid/status" 2>/dev/null || echo "?")
  ticks=$(getconf CLK_TCK)
  cpu=$(awk -v t="$ticks" '{ printf "%.0f", ($14 + $15) * 1000 / t }' "/proc/$pid/stat" 2>/dev/null || echo "?")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ -z "$shown" ]; then
    cat "$home/client.log" >&2
    rm -rf "$home"
    echo "startup: run $run: no Server Selection window" >&2
    exit 1
  fi
  rm -rf "$home"
  echo "run $run: $(( (shown - start) / 1000000 )) ms to the Server Selection window (target < 1000), ${cpu} ms of CPU; RSS ${rss} MB"
done
