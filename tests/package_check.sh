#!/usr/bin/env bash
# Builds the Debian package with CPack when its tools are here (skipped otherwise: exit 77),
# checks what it declares and holds, and starts the game unpacked from it.
#   tests/package_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in dpkg-deb dpkg-shlibdeps cpack; do
  command -v "$tool" > /dev/null || { echo "package check: no $tool here; skipped"; exit 77; }
done
out=$(mktemp -d /tmp/redoubt-package-XXXXXX)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/*.deb)
fail() { echo "package check: $*" >&2; exit 1; }
info=$(dpkg-deb --info "$deb")
grep -q '^ Package: redoubt$' <<< "$info" || fail "no package name"
depends=$(grep '^ Depends:' <<< "$info") || fail "no dependencies declared"
for lib in libsdl2 libopenal libstdc++ fonts-wqy-microhei libcurl4; do
  grep -q "$lib" <<< "$depends" || fail "$lib is not among the dependencies: $depends"
done
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/bin/redoubt ./usr/share/redoubt/assets/scenes/scene1.json \
         ./usr/share/applications/io.redoubt.Redoubt.desktop ./usr/share/metainfo/io.redoubt.Redoubt.metainfo.xml \
         ./usr/share/icons/hicolor/48x48/apps/io.redoubt.Redoubt.png; do
  grep -q " $f\$" <<< "$contents" || fail "$f is not in the package"
done
dpkg-deb -x "$deb" "$out/root"
cd "$out"
HOME="$out/home" XDG_STATE_HOME="$out/home/state" REDOUBT_GENERATED_ASSETS=/nonexistent \
  env -u REDOUBT_ASSETS -u DISPLAY -u WAYLAND_DISPLAY "$out/root/usr/bin/redoubt" --headless --seconds 1 \
  2> run.err || { cat run.err; fail "the packaged game did not start"; }
echo "package: $(basename "$deb"); $depends"
