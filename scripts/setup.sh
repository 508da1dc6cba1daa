#!/usr/bin/env bash
# Installs every system package the build and the tests need (Debian 12).
# Idempotent: packages already present are skipped.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools qttools5-dev-tools
  libqt5svg5  # the SVG image plugin: the login dialog's logo
  libgrpc++-dev libgrpc-dev protobuf-compiler-grpc
  libprotobuf-dev protobuf-compiler
  libsdl2-dev libqcustomplot-dev libeigen3-dev libssl-dev openssl
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-dejavu-core fontconfig  # the fonts the widgets and their tests measure
  python3
  tzdata  # the time zone the true-north tests run in
  xvfb xauth x11-utils  # Xvfb: scripts/pictures.sh's window tour, benchmarks/ (startup.sh's xwininfo)
  valgrind  # callgrind: the view benchmark's instruction counts (and its <valgrind/callgrind.h>)
)
# npm fetches the icon fonts below; Debian's package only when none is present.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all system packages present"
fi

# Font Awesome 5 Free (fonts, licence and icon metadata), compiled into the
# client. Pinned to one version and checked against the registry's integrity
# hash before it is unpacked into the git-ignored .deps/ folder. The build
# (client/widgets/CMakeLists.txt) looks for this exact folder.
FA_VERSION=5.15.4
FA_INTEGRITY="sha512-eYm8vijH/hpzr/6/1CJ/V/Eb1xQFW2nnUKArb3z+yUWv7HTwj6M7SP957oMjfZjAHU6qpoNc2wQvIxBLWYa/Jg=="
root="$(cd "$(dirname "$0")/.." && pwd)"
fa_dir="$root/.deps/fontawesome-free-$FA_VERSION"
if [ -f "$fa_dir/package/metadata/icons.yml" ]; then
  echo "setup: Font Awesome Free $FA_VERSION present"
else
  echo "setup: fetching Font Awesome Free $FA_VERSION"
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent --ignore-scripts "@fortawesome/fontawesome-free@$FA_VERSION" >/dev/null)
  tarball=("$tmp"/*.tgz)
  actual="sha512-$(openssl dgst -sha512 -binary "${tarball[0]}" | base64 -w0)"
  if [ "$actual" != "$FA_INTEGRITY" ]; then
    echo "setup: integrity check failed for ${tarball[0]##*/}" >&2
    exit 1
  fi
  mkdir -p "$tmp/unpacked"
  tar -xzf "${tarball[0]}" -C "$tmp/unpacked" --no-same-owner --no-same-permissions
  mkdir -p "$root/.deps"
  rm -rf "$fa_dir"
  mv "$tmp/unpacked" "$fa_dir"
fi
