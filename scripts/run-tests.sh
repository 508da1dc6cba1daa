#!/usr/bin/env bash
# Sets up the machine, builds the tests with the sanitizers and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh test
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
cd build/test
ctest --output-on-failure --parallel "${JOBS:-$(nproc)}" "$@"
