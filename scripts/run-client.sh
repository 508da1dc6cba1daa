#!/usr/bin/env bash
# Sets up the machine, builds the optimized client and starts it.
#
#   scripts/run-client.sh               the client, for a real controller
#   scripts/run-client.sh --simulated   the client against a simulated controller:
#       it starts on 127.0.0.1 with a throw-away CA in a temporary folder,
#       beacons to the client (it shows under "Detected Controllers") and
#       ends with the client. The user name and this run's password are
#       printed once; the password is stored nowhere.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--simulated" ]; then
  scripts/setup.sh
  scripts/build.sh release
  exec build/release/client/veltrane-nv-client "$@"
fi
shift

scripts/setup.sh
scripts/build.sh sim veltrane-nv-client veltrane-fake-controller

tmp=$(mktemp -d "${TMPDIR:-/tmp}/norvastile-sim.XXXXXX")
controller=""
follower=""
cleanup() {
  if [ -n "$follower" ]; then kill "$follower" 2>/dev/null || true; fi
  if [ -n "$controller" ]; then
    kill "$controller" 2>/dev/null || true
    wait "$controller" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

user=operator
password=$(openssl rand -base64 24 | tr -dc 'A-Za-z0-9' | cut -c1-16)
log="$tmp/controller.log"
build/sim/tests/fakecontroller-app/veltrane-fake-controller \
  --listen 127.0.0.1:0 --tls-dir "$tmp" --make-certs \
  --user "$user:$password:ADMIN" --beacon 6666 --name "Simulated Controller" >"$log" 2>&1 &
controller=$!

address=""
for _ in $(seq 1 600); do
  address=$(grep -o 'Listening on 127\.0\.0\.1:[0-9]*' "$log" | head -n 1 | cut -d ' ' -f 3 || true)
  if [ -n "$address" ]; then break; fi
  if ! kill -0 "$controller" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ -z "$address" ]; then
  cat "$log" >&2
  echo "run-client: the simulated controller did not start" >&2
  exit 1
fi

cat <<INFO

Simulated controller at $address ("Simulated Controller" under Detected Controllers)
  user name: $user
  password:  $password

INFO
tail -n +1 -f "$log" &
follower=$!

# The client reads the controller's CA as "ca.crt" from its working directory.
(cd "$tmp" && "$root/build/sim/client/veltrane-nv-client" "$@")
