#!/usr/bin/env bash
# The file commands open GTK's file chooser, transient for the editor window: Save adds
# the default extension to a typed name, Open reads the file back, and Escape cancels.
# With no session bus (as here) GTK's settings print no dconf warnings.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/editor.sh"
e2e_setup "$1"
echo "camera 0 60 -75 0 0.75" >"$work/camera.txt"

cat >"$work/drive.sh" <<'DRIVE'
set -euo pipefail
source "$1/editor.sh"
start_editor env -u GSETTINGS_BACKEND -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$PWD" "$2" edit --script camera.txt --stay
chooser() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
wait_chooser() {
    local found=
    for _ in $(seq 300); do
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
# Under a loaded test run the chooser may take seconds to take the name: typing it again
# too soon would send the keys to the editor once the chooser has closed.
until_ok 15 test -f chosen.aabb || { save_as; until_ok 15 test -f chosen.aabb; } || fail "Save wrote no chosen.aabb"
expect "Save added the default extension" "$(stat -c %s chosen.aabb)" = 88
until_ok 10 gone "Save As" || fail "the chooser stayed open"

menu 22 55                       # File › Open, then Escape: nothing happens
dialog=$(wait_chooser "Open")
sleep 1.5
xdotool windowfocus --sync "$dialog" key Escape
until_ok 10 gone "Open" || fail "Escape did not close the chooser"
echo "ok: Escape cancelled Open"

exit_editor
! grep -q -i "critical" err.txt || fail "GTK complained: $(cat err.txt)"
! grep -q "dconf" err.txt || fail "the chooser printed $(grep -c dconf err.txt) dconf warnings"
echo "ok: no dconf warnings"
DRIVE

cd "$work"
xvfb_run 80 bash drive.sh "$here" "$waygrid"
echo "PASS"
