#!/usr/bin/env bash
# A session recorded with `waygrid edit --record` while real X input (xdotool) drives the
# window under Xvfb: menus, clicks in the tilted view, a wall, waypoints, units and their
# paths, keys, Ctrl+Z, the Container Editor and File › Save through GTK's chooser. Played
# back by `waygrid run` (headless) and by `waygrid edit --script` (the window), it saves
# the same bytes, and both play-backs print the same messages and unit positions.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"
echo "camera 0 60 -75 0 0.75" >"$work/camera.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
[ -n "${WAYGRID_E2E_TRACE:-}" ] && set -x
source "$1/editor.sh"
start_editor "$2" edit --script camera.txt --stay --record rec.wgs
chooser() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
# Items whose text fills the row defeat menu's check that the drop-down opened: these wait.
pick() {
    xdotool mousemove --window "$win" "$1" 10 click 1
    sleep 0.6
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.3
}
view_click() {
    xdotool mousemove --window "$win" "$1" "$2" click 1
    sleep 0.2
}

menu 122 169   # MouseAction › Select Container
view_click 400 300
menu 122 112   # MouseAction › Insert Wall
view_click 330 280
view_click 470 330
pick 122 131   # MouseAction › Insert WayPoint
view_click 300 350
view_click 500 260
view_click 420 390
pick 192 112   # Make › ReConnectWayPoints
pick 192 150   # Make › PutUnit
pick 192 93    # Make › Random Path
sleep 1
menu 122 169   # MouseAction › Select Container: the keys move and turn it
xdotool windowfocus --sync "$win" key Up key e
sleep 0.3
xdotool key ctrl+z
sleep 0.5

dialog_open() {
    shot "$1"
    read -r r g b < <(pixel "$1" 545 300)
    [ "$r" -gt 240 ]
}
dialog_closed() { ! dialog_open "$1"; }
xdotool key c
until_ok 10 dialog_open editor.png || fail "C opened no Container Editor"
xdotool mousemove --window "$win" 545 412 click 1   # 确定
until_ok 10 dialog_closed closed.png || fail "确定 did not close the Container Editor"
sleep 0.5

menu 22 93     # File › Save
for _ in $(seq 300); do [ -n "$(chooser "Save As")" ] && break; sleep 0.1; done
sleep 1.5
save_as() {
    local d
    d=$(chooser "Save As")
    [ -n "$d" ] || return 0
    xdotool windowfocus --sync "$d" key ctrl+a type live
    sleep 0.5
    xdotool key Return
}
save_as
until_ok 5 test -f live.aabb || { save_as; until_ok 10 test -f live.aabb; } || fail "Save wrote no live.aabb"
sleep 1
exit_editor
DRIVE

cd "$work"
xvfb_run 90 bash drive.sh "$here" "$waygrid"
grep -q '^press-ray ' rec.wgs || fail "the recording holds no clicks: $(cat rec.wgs)"
grep -q '^container-editor ' rec.wgs || fail "the recording holds no Container Editor answer"
grep -q '^undo$' rec.wgs || fail "the recording holds no undo"
for item in "MouseAction/Insert WayPoint" "Make/ReConnectWayPoints" "Make/PutUnit(BigWorld Only)" "Make/Random Path"; do
    grep -qF "menu \"$item\"" rec.wgs || fail "the recording holds no $item: $(cat rec.wgs)"
done
mv live.aabb window.aabb
{ cat rec.wgs; echo "print units"; } >replay.wgs

"$waygrid" run replay.wgs >headless.txt
cmp window.aabb live.aabb || fail "the headless play-back saved other bytes than the window"
echo "ok: the headless play-back saved the window's bytes"
grep -c '^unit ' headless.txt >/dev/null || fail "the play-back has no units"

mv live.aabb headless.aabb
xvfb_run 90 "$waygrid" edit --script replay.wgs >window.txt 2>err.txt
cmp window.aabb live.aabb || fail "the window play-back saved other bytes than the window"
echo "ok: the window play-back saved the window's bytes"
diff <(grep -E '^(unit|message)' headless.txt) <(grep -E '^(unit|message)' window.txt) ||
    fail "the play-backs differ in messages or unit positions"
echo "ok: both play-backs print the same messages and unit positions"
echo "PASS"
