#!/usr/bin/env bash
# pictures.sh: remakes the pictures in docs/. Builds the window tour
# (fit_tests, in build/test), runs it against the simulated controller on a
# virtual X screen of the operator's size (1366 x 768) with
# VELTRANE_SCREENSHOT_DIR set, with the tracking view's pictures at pixel
# ratios 1 and 2 (chart_pixels_tests, on three virtual screens), and when
# every window fits replaces docs/*.png with what it saved. It then names
# the pictures that docs/README.md does not list, and the listed ones that
# no longer exist.
set -euo pipefail
cd "$(dirname "$0")/.."

command -v xvfb-run >/dev/null || { echo "pictures: xvfb-run missing; run scripts/setup.sh" >&2; exit 1; }
JOBS=${JOBS:-3} scripts/build.sh test fit_tests chart_pixels_tests

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# Leaks are the test run's business; X's libraries keep what they keep.
VELTRANE_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run --auto-servernum --server-args="-screen 0 1366x768x24" \
  build/test/tests/ui/fit_tests
# The tracking view at device pixel ratios 1 and 2, on screens of those scales.
VELTRANE_SCREENSHOT_DIR="$out" ASAN_OPTIONS=detect_leaks=0 \
  sh tests/widgets/onthreescreens.sh build/test/tests/widgets/chart_pixels_tests \
  --gtest_filter='TrackingViewPixels.*'

rm -f docs/*.png
cp "$out"/*.png docs/
echo "pictures: $(ls docs/*.png | wc -l) pictures in docs/"

status=0
for picture in docs/*.png; do
  name="${picture#docs/}"
  grep -q "($name)" docs/README.md || { echo "pictures: docs/README.md does not list $name"; status=1; }
done
for name in $(grep -o '([a-z0-9-]*\.png)' docs/README.md | tr -d '()' | sort -u); do
  [ -f "docs/$name" ] || { echo "pictures: docs/README.md lists $name, which the tour no longer makes"; status=1; }
done
exit $status
