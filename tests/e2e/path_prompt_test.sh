#!/usr/bin/env bash
# Where GTK cannot open (here: told to use a Wayland display that does not exist), the
# file commands ask for the path in the window itself. Save adds the default extension,
# asks before replacing a file, and Open starts from the last path.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"
echo "camera 0 60 -75 0 0.75" >"$work/camera.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
source "$1/editor.sh"
start_editor env GDK_BACKEND=wayland WAYLAND_DISPLAY=waygrid-none "$2" edit --script camera.txt --stay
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

exit_editor
DRIVE

cd "$work"
xvfb_run 55 bash drive.sh "$here" "$waygrid"
echo "PASS"
