#!/usr/bin/env bash
# Drives the editor window with real X input (xdotool) under Xvfb: a MouseAction menu
# command and a click in the 3D view select the container, Make › Statistics opens the
# message box, Enter or its close box closes it, the Container Editor shows no close box
# (a click where one would be does nothing) and ignores Escape, W and Shift with the mouse
# move the camera, and File › Exit ends the program.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"

# Only the camera is placed by a script; everything else comes from the X server.
echo "camera 0 60 -75 0 0.75" >"$work/camera.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
source "$1/editor.sh"
start_editor "$2" edit --script camera.txt --stay
echo "ok: the window appeared"
read -r r g b < <(pixel start.png 400 300)
expect "the container is grey before it is selected" "$r" -gt 100 -a "$b" -eq "$r"

blue() {
    shot "$1"
    read -r r g b < <(pixel "$1" 400 300)
    [ "$r" -lt 30 -a "$b" -gt 120 ]
}
box=120x100+485+258
box_open() { shot "$1" && [ "$(count_brighter "$1" $box 90)" -gt 4000 ]; }
box_closed() { shot "$1" && [ "$(count_brighter "$1" $box 90)" -lt 500 ]; }

menu 122 169   # MouseAction › Select Container
xdotool mousemove --window "$win" 400 300 click 1
until_ok 10 blue selected.png || fail "a click in the view did not select the container"
echo "ok: a click in the view selected the container (blue)"

menu 192 131   # Make › Statistics
until_ok 10 box_open stats.png || fail "Statistics showed no box"
echo "ok: the Statistics box is open"
xdotool windowfocus --sync "$win" key Return
until_ok 10 box_closed closed.png || fail "Enter did not close the box"
echo "ok: Enter closed the box"

menu 192 131   # Make › Statistics again: its close box closes it too
until_ok 10 box_open stats2.png || fail "Statistics showed no box"
xdotool mousemove --window "$win" 598 242 click 1
until_ok 10 box_closed closed2.png || fail "the close box did not close the message box"
echo "ok: the close box closed the message box"

# The Container Editor (key C) has no close box and ignores Escape; only 确定 closes it.
dialog_open() {
    shot "$1"
    read -r r g b < <(pixel "$1" 545 300)
    [ "$r" -gt 240 ]
}
xdotool windowfocus --sync "$win" key c
until_ok 10 dialog_open editor.png || fail "C opened no Container Editor"
xdotool mousemove --window "$win" 762 200 click 1
sleep 0.3
xdotool key Escape
sleep 0.5
dialog_open still-open.png || fail "a title bar click or Escape closed the Container Editor"
echo "ok: a title bar click and Escape leave the Container Editor open"
xdotool mousemove --window "$win" 545 412 click 1
dialog_closed() { ! dialog_open "$1"; }
until_ok 10 dialog_closed closed3.png || fail "确定 did not close the Container Editor"
echo "ok: 确定 closed the Container Editor"

# The camera flies with W held (the keyboard state, polled each frame) and turns with
# left Shift and the mouse.
# Changed pixels of the view below the overlay (whose timing digits change every frame).
moved() {
    convert "$1" -crop 800x500+0+80 +repage a.png
    convert "$2" -crop 800x500+0+80 +repage b.png
    compare -metric AE a.png b.png null: 2>&1 || true
}
shot still.png
xdotool keydown w sleep 1 keyup w
sleep 0.2
shot flown.png
expect "holding W moved the camera" "$(moved still.png flown.png)" -gt 300
xdotool mousemove --window "$win" 400 300 keydown Shift_L mousemove_relative 60 0 sleep 0.3 keyup Shift_L
sleep 0.2
shot turned.png
expect "Shift and the mouse turned the camera" "$(moved flown.png turned.png)" -gt 300

exit_editor
! grep -q -i "critical\|error" err.txt || fail "the editor complained: $(cat err.txt)"
DRIVE

cd "$work"
xvfb_run 55 bash drive.sh "$here" "$waygrid"
echo "PASS"
