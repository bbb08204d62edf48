#!/usr/bin/env bash
# The file commands open GTK's file chooser, transient for the editor window: Save adds
# the default extension to a typed name, Open reads the file back, and Escape cancels.
set -euo pipefail
waygrid=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
if ! command -v xvfb-run >/dev/null; then
    echo "skipped: xvfb-run is not installed"
    exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MESA_SHADER_CACHE_DISABLE=true GSETTINGS_BACKEND=memory
echo "camera 0 60 -75 0 0.75" >"$work/camera.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
source "$1/pixels.sh"
"$2" edit --script camera.txt --stay >out.txt 2>err.txt &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
win=
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --classname waygrid 2>/dev/null | head -1) && [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || fail "the editor window did not appear"
shot() { import -window "$win" "$1"; }
for _ in $(seq 50); do
    shot start.png
    [ "$(identify -format %k start.png)" -gt 50 ] && break
    sleep 0.1
done
dropped() {
    shot menu.png
    [ "$(count_brighter menu.png 60x8+$(($1 + 10))+$(($2 - 4)) 85)" -gt 300 ]
}
menu() {
    xdotool mousemove --window "$win" "$1" 10 click 1
    until_ok 10 dropped "$1" "$2" || fail "the menu at $1 did not open"
    xdotool mousemove --window "$win" "$1" "$2" click 1
}
chooser() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
wait_chooser() {
    local found=
    for _ in $(seq 100); do
        found=$(chooser "$1") && [ -n "$found" ] && break
        sleep 0.1
    done
    [ -n "$found" ] || fail "no '$1' chooser opened"
    echo "$found"
}
gone() { [ -z "$(chooser "$1")" ]; }

menu 22 93                       # File › Save
dialog=$(wait_chooser "Save As")
echo "ok: Save opened the GTK chooser"
xprop -id "$dialog" WM_TRANSIENT_FOR | grep -q "window id" || fail "the chooser is not transient"
echo "ok: the chooser is transient for the editor"
sleep 1.5
# The chooser starts in the current folder; the name is typed without an extension. A
# chooser still filling its file list may drop the first keys: then the name is typed again.
save_as() {
    local d
    d=$(chooser "Save As")
    [ -n "$d" ] || return 0
    xdotool windowfocus --sync "$d" key ctrl+a type chosen
    sleep 0.5
    xdotool key Return
}
save_as
until_ok 5 test -f chosen.aabb || { save_as; until_ok 10 test -f chosen.aabb; } || fail "Save wrote no chosen.aabb"
expect "Save added the default extension" "$(stat -c %s chosen.aabb)" = 88
until_ok 10 gone "Save As" || fail "the chooser stayed open"

menu 22 55                       # File › Open, then Escape: nothing happens
dialog=$(wait_chooser "Open")
sleep 1.5
xdotool windowfocus --sync "$dialog" key Escape
until_ok 10 gone "Open" || fail "Escape did not close the chooser"
echo "ok: Escape cancelled Open"

menu 22 112                      # File › Exit
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid || fail "the editor exited with status $?"
trap - EXIT
echo "ok: File › Exit ended the editor"
! grep -q -i "critical" err.txt || fail "GTK complained: $(cat err.txt)"
DRIVE

cd "$work"
timeout 55 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" bash drive.sh "$here" "$waygrid"
echo "PASS"
