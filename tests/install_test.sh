#!/usr/bin/env bash
# tests/install_test.sh BUILD VERSION INSTALL_DATA_DIR [no-server]: installs the build into a temporary
# prefix and checks that the installed game runs from there, headless, from any folder,
# with every asset and font found and nothing taken from the build or source tree; that it
# still runs once the prefix is moved; that the desktop entry and AppStream record validate;
# that nothing lands in the player's own data folder (PREFIX/share/gravanta when PREFIX is
# ~/.local); and that both programs print the build's version.
set -euo pipefail
build=$1 version=$2 install_data=$3 server=${4:-server}
work=$(mktemp -d /tmp/gv_install_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

prefix=$work/prefix
# the player's saves, as a ~/.local install finds them
mkdir -p "$prefix/share/gravanta"
echo best=4242 >"$prefix/share/gravanta/gravsave.dat"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install failed"; }

# the files a player's desktop and a service manager look for
files=(bin/gravanta share/games/gravanta/manifest.json share/applications/gravanta.desktop
       share/metainfo/org.gravanta.gravanta.metainfo.xml share/icons/hicolor/scalable/apps/gravanta.svg)
if [ "$server" = server ]; then
  files+=(bin/gravanta-server lib/systemd/system/gravanta-server.service etc/default/gravanta-server)
fi
for f in "${files[@]}"; do
  [ -e "$prefix/$f" ] || fail "missing $f"
done
for size in 48 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/gravanta.png
  [ -f "$png" ] || fail "missing the ${size} px icon"
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size} px icon is $got"
done
# every built asset is installed, byte for byte
diff -r -q -x CMakeFiles -x Makefile -x '*.cmake' -x CTestTestfile.cmake \
  "$build/assets" "$prefix/share/games/gravanta" || fail "installed assets differ from the built ones"

[ "$(ls -A "$prefix/share/gravanta")" = gravsave.dat ] && [ "$(cat "$prefix/share/gravanta/gravsave.dat")" = best=4242 ] \
  || fail "the install wrote into the player's data folder share/gravanta: $(ls -A "$prefix/share/gravanta")"
rm -rf "$prefix/share/gravanta"

desktop-file-validate "$prefix/share/applications/gravanta.desktop" || fail "desktop entry does not validate"
appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/org.gravanta.gravanta.metainfo.xml" \
  >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log"; fail "AppStream record does not validate"; }

# a downloaded replay opens in the game: the desktop entry takes the replay type with the file,
# and the type is known by its name (*.gvr) and, renamed, by its first bytes
mime=$prefix/share/mime
[ -f "$mime/packages/gravanta.xml" ] || fail "missing share/mime/packages/gravanta.xml"
grep -qx 'MimeType=application/x-gravanta-replay;' "$prefix/share/applications/gravanta.desktop" \
  && grep -qx 'Exec=gravanta %f' "$prefix/share/applications/gravanta.desktop" \
  || fail "the desktop entry does not open replays"
update-mime-database "$mime" >"$work/mime.log" 2>&1 || { cat "$work/mime.log"; fail "update-mime-database refused the type"; }
printf 'GVREPLAY\003rest' >"$work/run.gvr"
cp "$work/run.gvr" "$work/renamed.bin"
for f in run.gvr renamed.bin; do
  got=$(XDG_DATA_HOME=$work/nowhere XDG_DATA_DIRS=$prefix/share gio info -a standard::content-type "$work/$f" \
        | sed -n 's/^ *standard::content-type: //p')
  [ "$got" = application/x-gravanta-replay ] || fail "$f is typed '$got', not a replay"
done

[ "$("$prefix/bin/gravanta" --version)" = "gravanta $version" ] || fail "gravanta --version: $("$prefix/bin/gravanta" --version)"
if [ "$server" = server ]; then
  [ "$("$prefix/bin/gravanta-server" --version)" = "gravanta-server $version" ] || fail "gravanta-server --version"
fi

# Runs the installed game headless for a few frames from an unrelated folder; prints its stderr.
play() {
  local bin=$1
  (cd "$work" && env -u GRAVANTA_ASSETS "$bin" --headless --data-dir "$work/data" \
     > "$work/out.json" 2> "$work/err.txt" <<<$'frames 90\ndump\nquit')
}
mkdir -p "$work/data"
play "$prefix/bin/gravanta" || { cat "$work/err.txt"; fail "the installed game failed"; }
grep -q '"frame":90' "$work/out.json" || fail "no dump at frame 90: $(head -c 300 "$work/out.json")"
if grep -q '^assets:' "$work/err.txt"; then cat "$work/err.txt"; fail "the installed game missed assets or fonts"; fi

# moved elsewhere, the prefix still works: the assets are found beside the program
mv "$prefix" "$work/moved"
play "$work/moved/bin/gravanta" || { cat "$work/err.txt"; fail "the moved install failed"; }
if grep -q '^assets:' "$work/err.txt"; then cat "$work/err.txt"; fail "the moved install missed assets"; fi

# without its data folder it says so instead of reading the build tree's assets
if [ ! -e "$install_data/manifest.json" ]; then
  rm -rf "$work/moved/share/games/gravanta"
  play "$work/moved/bin/gravanta" || true
  grep -q "^assets: no manifest in $work/moved/share/games/gravanta" "$work/err.txt" \
    || { cat "$work/err.txt"; fail "without its data folder the installed game found assets elsewhere"; }
fi
echo "install test: ok ($(du -sh "$work/moved" | cut -f1) installed)"
