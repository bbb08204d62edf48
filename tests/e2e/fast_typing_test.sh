#!/usr/bin/env bash
# Keys typed at full speed (xdotool with no delay: presses and releases far quicker than a
# frame) reach the text fields whole and in order: a Brush Editor point, the Container
# Editor's name and the path prompt, each edited with End and a run of BackSpaces first.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"

cat >"$work/wall.txt" <<'SCRIPT'
camera 0 60 -75 0 0.75
menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click -10.5 0.5
click 10.5 0.5
menu "MouseAction/Select Brush"
click 0.5 0.5
SCRIPT

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
source "$1/editor.sh"
# No GTK display: the file commands ask for the path in the window.
start_editor env GDK_BACKEND=wayland WAYLAND_DISPLAY=waygrid-none "$2" edit --script wall.txt --stay

backspaces() { local keys=(); for _ in $(seq "$1"); do keys+=(BackSpace); done; echo "${keys[@]}"; }
# fast_edit X Y OLD-TEXT-TO-TYPE NEW-TEXT: types into the field at (X, Y), then rubs it out
# with End and BackSpaces and types the new text, all without delay.
fast_edit() {
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.3
    xdotool type --delay 0 -- "$3"
    # shellcheck disable=SC2046
    xdotool key --delay 0 End $(backspaces 25)
    xdotool type --delay 0 -- "$4"
    sleep 1.5
}
field_open() { shot "$1" && read -r r g b < <(pixel "$1" "$2" "$3") && [ "$r" -gt 240 ]; }

# The script may still be running when the window first shows: press B until it answers.
press_b() { xdotool windowfocus --sync "$win" key b && until_ok 2 field_open brush.png 470 206; }
until_ok 10 press_b || fail "B opened no Brush Editor"
fast_edit 470 206 "123456789" "-12.5"
xdotool mousemove --window "$win" 545 437 click 1
sleep 0.5

menu 122 169   # MouseAction › Select Container
xdotool mousemove --window "$win" 400 300 click 1
sleep 0.3
xdotool windowfocus --sync "$win" key c
until_ok 10 field_open container.png 545 383 || fail "C opened no Container Editor"
fast_edit 545 383 "Garbage name" "Room A"
xdotool mousemove --window "$win" 545 412 click 1
sleep 0.5
# The container list shows the selected container highlighted, and by its new name.
# (The list's rows sit higher or lower as the panel's groups take room: a column through
# the container list is searched for the highlighted row.)
listed() {
    shot "$1" && convert "$1" -crop 1x160+1000+290 -depth 8 txt:- |
        awk -F'[(),]' 'NR > 1 && $5 > $3 + 20 { found = 1 } END { exit !found }'
}
until_ok 5 listed named.png || fail "the container list does not highlight the selected container"
echo "ok: the container list highlights the container selected in the view"

prompt=300x40+395+290
prompt_open() { shot "$1" && [ "$(count_brighter "$1" $prompt 90)" -gt 4000 ]; }
menu 22 93     # File › Save
until_ok 10 prompt_open ask.png || fail "Save asked for no path"
xdotool type --delay 0 "wrong name"
# shellcheck disable=SC2046
xdotool key --delay 0 $(backspaces 10)
xdotool type --delay 0 "typed"
xdotool key --delay 0 Return
until_ok 10 test -f typed.aabb || fail "Save wrote no typed.aabb: $(ls)"
echo "ok: the path prompt got every key in order"
exit_editor
DRIVE

cd "$work"
xvfb_run 80 bash drive.sh "$here" "$waygrid"
"$waygrid" stats typed.aabb >stats.txt
grep -q '^container 0 name="Room A"$' stats.txt || fail "the name field lost keys: $(grep name= stats.txt)"
echo "ok: the Container Editor's name field got every key in order"
# -12.5 as a little-endian float: the first point's x.
od -An -tx1 -v typed.aabb | tr -d ' \n' | grep -q 000048c1 || fail "the Brush Editor's field lost keys"
echo "ok: the Brush Editor's field got every key in order"
echo "PASS"
