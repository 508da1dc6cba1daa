#!/usr/bin/env bash
# fuzz.sh <target> [seconds]: builds the libFuzzer targets with clang, ASan and
# UBSan into build/fuzz and runs one target for the given time (default 60 s),
# starting from its seed corpus. New inputs go to build/fuzz/corpus/<target>;
# a finding is written as crash-* in the current folder.
#   scripts/fuzz.sh nmea 600
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?usage: fuzz.sh <target> [seconds]}
seconds=${2:-60}
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.ccache}
export CCACHE_BASEDIR=$PWD
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_SANITIZE=ON -DVELTRANE_FUZZ=ON >/dev/null
cmake --build build/fuzz --parallel "${JOBS:-$(nproc)}" --target "${target}_fuzzer"
work=build/fuzz/corpus/$target
mkdir -p "$work"
"build/fuzz/tests/fuzz/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
  "$work" "tests/fuzz/corpus/$target"
