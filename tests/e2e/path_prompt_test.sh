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
menu() {
    xdotool mousemove --window "$win" "$1" 10 click 1
    sleep 0.3
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.3
}
prompt=300x40+395+290   # the middle of the prompt box
menu 22 93                      # File › Save
xdotool windowfocus --sync "$win" type saved
xdotool key Return
sleep 0.4
expect "Save wrote the default extension" -f saved.aabb
expect "the start-up world takes 88 bytes" "$(stat -c %s saved.aabb)" = 88

menu 122 169                    # MouseAction › Select Container
xdotool mousemove --window "$win" 400 300 click 1 sleep 0.2 key Delete
sleep 0.3
shot deleted.png
read -r r g b < <(pixel deleted.png 400 300)
expect "Delete removed the container" "$r" -lt 30

menu 22 55                      # File › Open: the prompt starts from the last path
xdotool key Return
sleep 0.4
shot opened.png
read -r r g b < <(pixel opened.png 400 300)
expect "Open read the world back" "$r" -gt 100 -a "$r" -eq "$b"

touch -d '2000-01-01' saved.aabb
menu 22 93                      # File › Save over the same file
xdotool key Return
sleep 0.4
shot asking.png
expect "Save asks before replacing" "$(stat -c %Y saved.aabb)" = "$(date -d 2000-01-01 +%s)"
expect "the prompt is still open" "$(count_brighter asking.png $prompt 90)" -gt 4000
xdotool key Return
sleep 0.4
expect "the second OK replaced the file" "$(stat -c %Y saved.aabb)" -gt "$(date -d 2000-01-01 +%s)"

menu 22 112                     # File › Exit
for _ in $(seq 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
wait $pid || fail "the editor exited with status $?"
trap - EXIT
echo "ok: File › Exit ended the editor"
DRIVE

cd "$work"
timeout 55 xvfb-run -a -s "-screen 0 1280x1024x24" bash drive.sh "$here" "$waygrid"
echo "PASS"
