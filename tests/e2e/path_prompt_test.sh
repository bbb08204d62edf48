#!/usr/bin/env bash
# Where GTK cannot open (here: told to use a Wayland display that does not exist), the
# file commands ask for the path in the window itself. Save adds the default extension,
# asks before replacing a file, and Open starts from the last path.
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
GDK_BACKEND=wayland WAYLAND_DISPLAY=waygrid-none "$2" edit --script camera.txt --stay >out.txt 2>err.txt &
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
# The drop-down is white where the view behind it is not.
dropped() {
    shot menu.png
    [ "$(count_brighter menu.png 60x8+$(($1 + 10))+$(($2 - 4)) 85)" -gt 300 ]
}
# menu X-OF-TITLE Y-OF-ITEM (window coordinates): opens the menu, waits for it, picks the item
menu() {
    xdotool mousemove --window "$win" "$1" 10 click 1
    until_ok 10 dropped "$1" "$2" || fail "the menu at $1 did not open"
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.2
}
prompt=300x40+395+290   # the middle of the prompt box
menu 22 93                      # File › Save
prompt_open() { shot "$1" && [ "$(count_brighter "$1" $prompt 90)" -gt 4000 ]; }
prompt_closed() { shot "$1" && [ "$(count_brighter "$1" $prompt 90)" -lt 4000 ]; }
until_ok 10 prompt_open ask.png || fail "Save asked for no path"
xdotool windowfocus --sync "$win" type saved
xdotool key Return
until_ok 10 test -f saved.aabb || true
expect "Save wrote the default extension" -f saved.aabb
expect "the start-up world takes 88 bytes" "$(stat -c %s saved.aabb)" = 88

menu 122 169                    # MouseAction › Select Container
xdotool mousemove --window "$win" 400 300 click 1
sleep 0.3
xdotool key Delete
ground() {
    shot "$1"
    read -r r g b < <(pixel "$1" 400 300)
    [ "$r" "$2" 100 ]
}
until_ok 10 ground deleted.png -lt || fail "Delete did not remove the container"
echo "ok: Delete removed the container"

menu 22 55                      # File › Open: the prompt starts from the last path
until_ok 10 prompt_open ask.png || fail "Open asked for no path"
xdotool key Return
until_ok 10 ground opened.png -gt || fail "Open did not read the world back"
echo "ok: Open read the world back"

touch -d '2000-01-01' saved.aabb
old=$(date -d 2000-01-01 +%s)
menu 22 93                      # File › Save over the same file
until_ok 10 prompt_open ask.png || fail "Save asked for no path"
xdotool key Return
sleep 0.5
expect "Save asks before replacing" "$(stat -c %Y saved.aabb)" = "$old"
prompt_open asking.png || fail "the prompt closed without replacing"
echo "ok: the prompt is still open"
xdotool key Return
replaced() { [ "$(stat -c %Y saved.aabb)" -gt "$old" ]; }
until_ok 10 replaced || fail "the second OK did not replace the file"
echo "ok: the second OK replaced the file"

menu 22 112                     # File › Exit
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid || fail "the editor exited with status $?"
trap - EXIT
echo "ok: File › Exit ended the editor"
DRIVE

cd "$work"
timeout 55 xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" bash drive.sh "$here" "$waygrid"
echo "PASS"
