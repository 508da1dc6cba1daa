#!/usr/bin/env bash
# build.sh <release|test>: configures and builds one of the two build trees.
#   release  optimized client, no tests          -> build/release
#   test     tests with ASan and UBSan, debug     -> build/test
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:?usage: build.sh release|test}
jobs=${JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.ccache}
export CCACHE_BASEDIR=$PWD

case "$kind" in
  release) args=(-DCMAKE_BUILD_TYPE=Release -DVELTRANE_BUILD_TESTS=OFF -DVELTRANE_SANITIZE=OFF) ;;
  test)    args=(-DCMAKE_BUILD_TYPE=Debug -DVELTRANE_BUILD_TESTS=ON -DVELTRANE_SANITIZE=ON) ;;
  *) echo "usage: build.sh release|test" >&2; exit 2 ;;
esac

cmake -S . -B "build/$kind" -G Ninja "${args[@]}"
cmake --build "build/$kind" --parallel "$jobs"
