#!/usr/bin/env bash
# A session script drives the real editor window under Xvfb: a wall is inserted and laid
# out, waypoints built, units put and sent on Random Path, Statistics opened. The printed
# output must equal the headless run of the same script, and the screenshots must show
# the menu bar, the wall, the control panel and the message box with its text.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"

cat >"$work/session.txt" <<'SCRIPT'
seed 7
camera 0 60 -75 0 0.75
# Snapping to whole units makes the clicked points exact, whatever pixel the cursor hits.
panel check "Use Rigid Coordinates"
panel radio "1/2 Quad"
menu "MouseAction/Select Container"
click 0.5 0.5
screenshot before.png
menu "MouseAction/Insert Wall"
click -10.5 0.5
click 10.5 0.5
menu "Make/Layout Brush"
screenshot wall.png
print brushes
menu "Make/BuildWayPoints"
print waypoints
menu "Make/PutUnit(BigWorld Only)"
menu "Make/Random Path"
frames 20
print units
screenshot units.png
menu "MouseAction/Select Brush"
click 0.5 0.5
brush-editor P0=-9,0 Boundary=1
key B
print brushes
menu Make/Statistics
screenshot stats.png
print selection
SCRIPT

mkdir "$work/gui" "$work/headless"
(cd "$work/gui" && xvfb_run 50 "$waygrid" edit --script ../session.txt >out.txt 2>err.txt) || fail "the editor run failed: $(cat "$work/gui/err.txt")"
(cd "$work/headless" && "$waygrid" run ../session.txt >out.txt 2>err.txt) || fail "the headless run failed"

cd "$work/gui"
expect "the window prints what the headless run prints" -z "$(diff out.txt ../headless/out.txt)"
expect "the wall was made from the clicked points" \
    "$(grep -c '^brush 0 kind=0 flags=0x1a points=-10.000000,0.000000;10.000000,0.000000;' out.txt)" = 1
expect "a thousand units walked" "$(grep -c '^unit ' out.txt)" = 1000
expect "the Brush Editor opened by B took the typed point and flag" \
    "$(grep -c '^brush 0 kind=0 flags=0x1b points=-9.000000,0.000000;10.000000,0.000000;' out.txt)" = 1
grep -q '^message \[Statistics\]: NumBrushes:1\\nNumPartLines:0\\nNumWayPoints:' out.txt ||
    fail "no Statistics message printed"
echo "ok: the Statistics message was printed"
expect "log.txt was created empty" -f log.txt -a ! -s log.txt
expect "log2.txt was created empty" -f log2.txt -a ! -s log2.txt

size=$(identify -format '%wx%h' stats.png)
expect "the window is the 800 x 600 view under the menu bar beside the panel" "$size" = "1090x621"

# (Probed where no modal box dims the window.)
read -r r g b < <(pixel units.png 300 10)
expect "the menu bar is drawn" "$r" -gt 180 -a "$r" -lt 240 -a "$g" -eq "$r"
expect "the menu titles are written" "$(count_darker units.png 200x14+5+3 40)" -gt 40
expect "the panel title is written" "$(count_darker units.png 80x14+805+24 40)" -gt 20

read -r r g b < <(pixel before.png 400 272)
expect "the selected container is blue" "$r" -lt 30 -a "$b" -gt 120
read -r r g b < <(pixel wall.png 400 272)
expect "the wall stands where it was clicked" "$r" -gt 100 -a "$g" -gt 100 -a "$b" -lt 160

box=120x100+485+258
expect "no message box before Statistics" "$(count_brighter units.png $box 90)" -lt 500
expect "the message box is open in the screenshot" "$(count_brighter stats.png $box 90)" -gt 4000
expect "the message box shows its text" "$(count_darker stats.png $box 40)" -gt 150

# --seed takes the place of the tick count as the generator's seed: the window's units walk
# the paths that the headless run with the same seed gives them.
cat >"$work/walk.txt" <<'SCRIPT'
camera 0 60 -75 0 0.75
menu "MouseAction/Select Container"
click 0.5 0.5
menu "Make/BuildWayPoints"
menu "Make/PutUnit(BigWorld Only)"
menu "Make/Random Path"
frames 3
print units
SCRIPT
mkdir "$work/seeded"
cd "$work/seeded"
xvfb_run 50 "$waygrid" edit --seed 9 --script ../walk.txt >gui.txt 2>err.txt ||
    fail "the seeded editor run failed: $(cat err.txt)"
"$waygrid" run ../walk.txt --seed 9 >headless.txt && "$waygrid" run ../walk.txt --seed 10 >other.txt ||
    fail "the seeded headless runs failed"
expect "the window seeded by --seed walks the units as the headless run does" -z "$(diff gui.txt headless.txt)"
expect "another seed walks them elsewhere" -n "$(diff headless.txt other.txt)"
expect "the units were put" "$(grep -c '^unit ' gui.txt)" = 1000
echo "PASS"
