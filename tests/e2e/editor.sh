# Setting up, starting, driving and ending the editor window under Xvfb, sourced by the
# end-to-end tests (and by their driver scripts, which run inside the X server).

source "$(dirname "${BASH_SOURCE[0]}")/pixels.sh"

# e2e_setup WAYGRID: sets `waygrid` and a scratch folder `work` (removed on exit) and keeps
# Mesa and GTK from writing outside it. Without xvfb-run the test is skipped.
e2e_setup() {
    waygrid=$(realpath "$1")
    if ! command -v xvfb-run >/dev/null; then
        echo "skipped: xvfb-run is not installed"
        exit 0
    fi
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export MESA_SHADER_CACHE_DISABLE=true GSETTINGS_BACKEND=memory
}

# xvfb_run SECONDS COMMAND...: runs COMMAND in a fresh X server (1280 × 1024, or the
# screen in `xvfb_screen`). Under a loaded test run a server has been seen to take no client:
# one that does not answer before COMMAND starts is replaced, up to three times.
xvfb_run() {
    local seconds=$1 status
    shift
    for _ in 1 2 3; do
        status=0
        timeout "$seconds" xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 ${xvfb_screen:-1280x1024x24}" \
            bash -c 'xdotool getdisplaygeometry >/dev/null 2>&1 || exit 75; exec "$@"' xvfb_run "$@" ||
            status=$?
        [ "$status" -ne 75 ] && return "$status"
        echo "note: a new X server had to be started: the first took no client" >&2
    done
    return 75
}

# start_editor COMMAND...: starts the editor in the background (output in out.txt and
# err.txt), sets `pid` and `win` and waits until the window shows its first frames.
start_editor() {
    "$@" >out.txt 2>err.txt &
    pid=$!
    trap 'kill $pid 2>/dev/null || true' EXIT
    win=
    # Up to 30 s: under a loaded test run the first window can take many seconds.
    for _ in $(seq 300); do
        win=$(xdotool search --onlyvisible --classname waygrid 2>/dev/null | head -1) && [ -n "$win" ] && break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        if kill -0 $pid 2>/dev/null; then
            fail "the editor window did not appear in 30 s; the editor still runs: $(tail -n 5 err.txt)"
        fi
        # Without a display the editor says so on its output and runs its demo instead.
        fail "the editor window did not appear: the editor ended (display ${DISPLAY:-none}," \
            "$(xdotool getdisplaygeometry 2>&1 | head -n 1)): $(tail -n 3 out.txt) $(tail -n 5 err.txt)"
    fi
    # Mapped is not yet drawn: wait for the first frames.
    for _ in $(seq 50); do
        shot start.png
        [ "$(identify -format %k start.png)" -gt 50 ] && break
        sleep 0.1
    done
}

# shot IMAGE: a screenshot of the editor window.
shot() { import -window "$win" "$1"; }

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

# exit_editor: File › Exit must end the editor with status 0.
exit_editor() {
    menu 22 150   # File › Exit, below Record Session… and Stop Recording
    for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then fail "File › Exit did not end the editor"; fi
    wait $pid || fail "the editor exited with status $?"
    trap - EXIT
    echo "ok: File › Exit ended the editor"
}
