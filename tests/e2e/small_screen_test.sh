#!/usr/bin/env bash
# On a 1024 × 768 screen under a window manager the editor opens whole on the screen (menu,
# close box and the control panel's right edge included) with the 3D view at 800 × 600; a
# line over the empty view shows the way in until the first input; Home looks at the
# start-up container; and the maximised window keeps the view's size.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"
if ! command -v openbox >/dev/null; then
    echo "skipped: openbox is not installed"
    exit 0
fi

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
source "$1/editor.sh"
openbox >openbox.txt 2>&1 &
# The window manager must run before the editor maps its window, or it adopts a window
# already placed.
managing() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; }
until_ok 15 managing || fail "openbox did not start: $(tail -n 5 openbox.txt)"
start_editor "$2" edit
# The window manager frames and places the window: under a loaded test run that can take
# longer than a second, so wait until it has set the frame's extents.
framed() { xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }
# Should it not, what the window manager and the window looked like is the clue.
until_ok 15 framed || fail "the window manager did not frame the window $win (openbox" \
    "$(pgrep -x openbox >/dev/null && echo runs || echo ended); the window's parent:" \
    "$(xwininfo -children -id "$win" 2>&1 | sed -n 's/.*Parent window id: //p'); openbox said:" \
    "$(tail -n 5 openbox.txt))"
sleep 0.5 # and placed it

# geometry: the client area and the frame around it, in root coordinates
geometry() {
    # xwininfo, not xdotool: xdotool counts the frame's offset twice for a framed window.
    local info
    info=$(xwininfo -id "$win")
    X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    WIDTH=$(sed -n 's/.*Width: *//p' <<<"$info")
    HEIGHT=$(sed -n 's/.*Height: *//p' <<<"$info")
    read -r left right top bottom < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
}
geometry
echo "client ${WIDTH}x${HEIGHT}+${X}+${Y}, frame $left $right $top $bottom"
expect "the frame's left edge is on the screen" $((X - left)) -ge 0
expect "the frame's right edge (close box, panel) is on the screen" $((X + WIDTH + right)) -le 1024
expect "the title bar is on the screen" $((Y - top)) -ge 0
expect "the window is no higher than the screen" $((Y + HEIGHT + bottom)) -le 768
expect "the window is the view beside a panel" "$WIDTH" -ge 1000

# Window pictures: the view is its 800 × 600 under the menu bar (rows 21 to 620), the panel
# beside it.
shot hint.png
expect "the view ends at column 800" "$(count_darker hint.png 10x400+790+100 20)" -gt 3900
expect "the panel starts after the view" "$(count_brighter hint.png 10x400+802+100 80)" -gt 3000
hint=560x24+120+575
expect "a line over the empty view shows the way in" "$(count_brighter hint.png $hint 80)" -gt 6000

xdotool windowfocus --sync "$win" key Home
grey() { shot "$1" && read -r r g b < <(pixel "$1" 400 320) && [ "$r" -gt 100 ] && [ "$b" -eq "$r" ]; }
until_ok 10 grey home.png || fail "Home did not bring the start-up container into view"
echo "ok: Home looks at the start-up container"
expect "the first key took the line away" "$(count_brighter home.png $hint 80)" -lt 500

# Turned away with Shift and the mouse, View › Look at Selected Container brings it back.
xdotool mousemove --window "$win" 400 300 keydown Shift_L mousemove_relative 0 -250 sleep 0.3 keyup Shift_L
dark() { shot "$1" && read -r r g b < <(pixel "$1" 400 320) && [ "$r" -lt 30 ]; }
until_ok 10 dark away.png || fail "Shift and the mouse did not turn the view away"
menu 239 31
until_ok 10 grey back.png || fail "View › Look at Selected Container did not bring it back"
echo "ok: View › Look at Selected Container brings the container back"

menu 122 169   # MouseAction › Select Container, then click the ground
xdotool mousemove --window "$win" 400 320 click 1
blue() { shot "$1" && read -r r g b < <(pixel "$1" 400 320) && [ "$r" -lt 30 ] && [ "$b" -gt 120 ]; }
until_ok 10 blue selected.png || fail "a click on the ground did not select the container"
echo "ok: the first steps select the container"

# Maximised (a double click on the title bar), the view keeps its size; the panel grows.
xdotool mousemove --window "$win" 500 $((-top / 2)) click --repeat 2 --delay 80 1
bigger() { geometry && [ "$HEIGHT" -gt 660 ]; }
until_ok 10 bigger || fail "the window could not be maximised"
sleep 0.5
shot maximised.png
expect "the maximised window fills the screen's width" $((WIDTH + left + right)) -eq 1024
read -r r g b < <(pixel maximised.png 400 320)
expect "the view still shows the selected container" "$b" -gt 120
expect "below the view is background, not picture" "$(count_brighter maximised.png 700x20+50+$((21 + 600 + 10)) 80)" -gt 13000
expect "the view ends at column 800" "$(count_darker maximised.png 10x300+790+100 20)" -gt 2900

exit_editor
DRIVE

cd "$work"
xvfb_screen=1024x768x24 xvfb_run 90 bash drive.sh "$here" "$waygrid"
echo "PASS"
