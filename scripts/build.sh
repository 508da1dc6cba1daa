#!/usr/bin/env bash
# build.sh <release|test|sim> [target...]: configures and builds one of the build trees.
#   release  optimized client, no tests          -> build/release
#   test     tests with ASan and UBSan, debug     -> build/test
#   sim      optimized, with the test tools (the simulated controller) -> build/sim
# With targets, only those are built.
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:?usage: build.sh release|test|sim [target...]}
shift
jobs=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.ccache}
export CCACHE_BASEDIR=$PWD

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_SANITIZE=OFF) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=Debug -DVELTRANE_BUILD_TESTS=ON -DVELTRANE_SANITIZE=ON) ;;
  sim)     args=(-DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=ON -DVELTRANE_SANITIZE=OFF) ;;
  *) echo "usage: build.sh release|test|sim [target...]" >&2; exit 2 ;;
esac

targets=()
for target in "$@"; do targets+=(--target "$target"); done

cmake -S . -B "build/$kind" -G Ninja "${args[@]}"
cmake --build "build/$kind" --parallel "$jobs" "${targets[@]}"
