#!/usr/bin/env bash
# Builds the Debian package from the build and checks it is whole: a real maintainer, the
# world file type its desktop entry names is defined, and its declared dependencies (with
# theirs) own every library the packaged binary loads while it draws a world, the ones
# libepoxy and EGL open at run time included. The drawing runs from the unpacked package.
# usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-query; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.txt 2>&1 || fail "cpack: $(cat cpack.txt)"
deb=$(ls out/*.deb)
field() { dpkg-deb -f "$deb" "$1"; }

maintainer=$(field Maintainer)
[[ "$maintainer" =~ ^[^\<]+\ \<[^@\>]+@[^@\>]+\.[a-z]+\>$ ]] || fail "Maintainer is not a name and address: $maintainer"
[[ "$maintainer" != *localhost* ]] || fail "Maintainer is a local address: $maintainer"
echo "ok: Maintainer $maintainer"

dpkg-deb -x "$deb" root
desktop=root/usr/share/applications/waygrid.desktop
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
    grep -q "<mime-type type=\"$type\"" root/usr/share/mime/packages/*.xml 2>/dev/null ||
        fail "the desktop entry names $type, which no installed MIME file defines"
    echo "ok: $type is defined"
done
grep -q 'pattern="\*\.aabb"' root/usr/share/mime/packages/*.xml || fail "no MIME glob for *.aabb"

# Every package the declared dependencies bring, alternatives and Pre-Depends included.
declare -A closure=()
queue=()
add_relations() {
    local name
    for name in $(tr ',|' '\n\n' <<<"$1" | sed 's/(.*)//; s/:any//; s/^ *//; s/ *$//' | grep -v '^$'); do
        [ -n "${closure[$name]:-}" ] && continue
        closure[$name]=1
        queue+=("$name")
    done
}
add_relations "$(field Depends)"
while [ ${#queue[@]} -gt 0 ]; do
    p=${queue[0]}
    queue=("${queue[@]:1}")
    add_relations "$(dpkg-query -W -f='${Depends}, ${Pre-Depends}' "$p" 2>/dev/null || true)"
    # A virtual package (libegl-vendor) is provided by whatever installed package says so.
    add_relations "$(dpkg-query -W -f='${Package} ${Provides}\n' 2>/dev/null | awk -v v="$p" '
        { for (i = 2; i <= NF; ++i) { gsub(/,/, "", $i); if ($i == v) print $1 } }' | tr '\n' ',')"
done
for p in fonts-wqy-microhei libgl1-mesa-dri; do
    [ -n "${closure[$p]:-}" ] || fail "the package does not bring $p"
done

# Draw a world from the unpacked package and note every shared object the loader maps.
env -u DISPLAY -u WAYLAND_DISPLAY MESA_SHADER_CACHE_DISABLE=true LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    root/usr/bin/waygrid render root/usr/share/waygrid/examples/two_rooms.aabb -o picture.png >render.txt 2>&1 ||
    fail "the packaged waygrid could not draw: $(cat render.txt)"
[ -s picture.png ] || fail "the packaged waygrid drew no picture"
echo "ok: the packaged waygrid drew a world"
# The loader names each object by its path as it runs its initialisers.
libraries=$(cat ld.* | sed -n 's/.*calling init: *\(\/.*\)$/\1/p' | sort -u)
[ -n "$libraries" ] || fail "the loader reported no libraries"
grep -q "swrast_dri\|libEGL_mesa" <<<"$libraries" || fail "no run-time GL driver was loaded: $libraries"
missing=()
for lib in $libraries; do
    real=$(realpath "$lib")
    owner=
    for candidate in "$lib" "$real" "${real#/usr}" "/usr$real"; do
        owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1) && [ -n "$owner" ] && break
    done
    [ -n "$owner" ] || fail "no installed package owns $lib"
    [ -n "${closure[$owner]:-}" ] || missing+=("$lib ($owner)")
done
[ ${#missing[@]} -eq 0 ] || fail "the dependencies do not bring: ${missing[*]}"
echo "ok: the dependencies bring all $(wc -w <<<"$libraries") libraries the drawing loaded"
echo "PASS"
