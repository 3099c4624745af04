#!/usr/bin/env bash
# Installs the build into a temporary prefix and starts the installed game headless, from a
# folder with no assets in it, with the player's folders redirected into the prefix.
#   tests/install_check.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d /tmp/redoubt-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"

fail() { echo "install check: $*" >&2; exit 1; }
for f in bin/redoubt share/redoubt/assets/scenes/scene1.json share/redoubt/assets/project.json \
         share/redoubt/assets/clips/IdleBreath.json share/applications/io.redoubt.Redoubt.desktop \
         share/metainfo/io.redoubt.Redoubt.metainfo.xml share/icons/hicolor/16x16/apps/io.redoubt.Redoubt.png \
         share/icons/hicolor/256x256/apps/io.redoubt.Redoubt.png; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ ! -e "$prefix/share/redoubt/assets/clips/recipes" ] || fail "clip recipes are installed"
if command -v desktop-file-validate > /dev/null; then desktop-file-validate "$prefix"/share/applications/*.desktop; fi
if command -v appstreamcli > /dev/null; then
  appstreamcli validate --no-net --explain "$prefix"/share/metainfo/*.xml > "$prefix/appstream.log" 2>&1 ||
    { cat "$prefix/appstream.log"; fail "AppStream metadata does not validate"; }
fi

version=$("$prefix/bin/redoubt" --version)
[[ "$version" =~ ^redoubt\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$version'"

# The installed game's own project data: no assets folder around it, none named by the
# environment, and not the build tree's generated clips.
run=$(mktemp -d "$prefix/run-XXXXXX")
cd "$run"
export HOME="$prefix/home" XDG_DATA_HOME="$prefix/home/data" XDG_STATE_HOME="$prefix/home/state"
export XDG_CONFIG_HOME="$prefix/home/config" REDOUBT_GENERATED_ASSETS=/nonexistent
unset REDOUBT_ASSETS DISPLAY WAYLAND_DISPLAY
"$prefix/bin/redoubt" validate "$prefix"/share/redoubt/assets/scenes/*.json > validate.log ||
  { cat validate.log; fail "the installed scenes do not validate"; }
cat > scene1.json <<'JSON'
{"scene": "scene1", "until": 1.5, "steps": [{"at": 1, "do": "dump", "object": "Player"}]}
JSON
"$prefix/bin/redoubt" --headless --scenario scene1.json > run.log 2> run.err ||
  { cat run.log run.err; fail "the installed game did not run"; }
if grep -q '"level": *"error"' run.log; then cat run.log; fail "the installed game logged errors"; fi
grep -q '"event": *"dump"' run.log || { cat run.log; fail "the installed game did not reach its first second"; }
"$prefix/bin/redoubt" --headless --seconds 1 2> headless.err || { cat headless.err; fail "a plain headless run failed"; }
[ -s "$XDG_STATE_HOME/redoubt/redoubt.log" ] || fail "no log file in the state folder"
echo "installed and started: $version"
