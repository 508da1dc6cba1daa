#!/usr/bin/env bash
# Sets up the machine, builds the optimized client and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh release
exec build/release/client/veltrane-nv-client "$@"
