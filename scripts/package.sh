#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of Qor from a clean checkout of HEAD and checks it with lintian:
#
#   scripts/package.sh            # -> build-deb/release/qor_<version>_<arch>.deb
#
# Installs what packaging needs (lintian; root or sudo for apt-get), exports the committed sources
# into build-deb/source (only changed files are rewritten, so a second run rebuilds little), builds
# them in Release with Debian's build flags (dpkg-buildflags, hardening=+all), strips as dh_strip
# does, runs cpack -G DEB and prints lintian's verdict. Tests are not built: scripts/test.sh is that.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${QOR_PACKAGE_BUILD:-$root/build-deb}

bash scripts/setup.sh
need=()
for p in lintian dpkg-dev file; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# A clean checkout: what HEAD holds, nothing of the working tree.
mkdir -p "$out/source"
fresh=$(mktemp -d)
trap 'rm -rf "$fresh"' EXIT
git archive --format=tar HEAD | tar -x -C "$fresh"
(cd "$fresh" && find . -type f -print0) | while IFS= read -r -d '' f; do
  if ! cmp -s "$fresh/$f" "$out/source/$f"; then
    mkdir -p "$(dirname "$out/source/$f")"
    cp -p "$fresh/$f" "$out/source/$f"
  fi
done
(cd "$out/source" && find . -type f -print0) | while IFS= read -r -d '' f; do
  [[ -e $fresh/$f ]] || rm -f "$out/source/$f"
done

# Debian's flags: stack protector, _FORTIFY_SOURCE=2, format checks, relro and bindnow, PIE.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cd "$out/source"
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$out/source" -B "$out/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQOR_TESTS=OFF \
  -DCMAKE_STRIP="$out/source/packaging/debian/strip" >/dev/null
nice -n 10 cmake --build "$out/release"
rm -f "$out"/release/qor_*.deb
(cd "$out/release" && cpack -G DEB)
deb=$(ls "$out"/release/qor_*.deb)

echo "package.sh: $deb"
dpkg-deb --info "$deb"
echo "package.sh: lintian --pedantic"
if lintian --pedantic --display-info "$deb"; then
  echo "package.sh: lintian: clean"
else
  echo "package.sh: lintian found the problems above" >&2
  exit 1
fi
