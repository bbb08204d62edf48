#!/usr/bin/env bash
# Writes the waygrid(1) man page. The sections are written here; the version and the list
# of session script commands come from the program itself, so they cannot go stale.
# usage: make-manpage.sh WAYGRID_BINARY OUTPUT
set -euo pipefail
binary=$1
output=$2

version=$(timeout 10 "$binary" --version | sed 's/^waygrid //')

# The command list of `waygrid run --help` (two-space indented "FORM   what it does" rows,
# deeper indented rows continuing the last one) as tagged paragraphs.
script_commands() {
    timeout 10 "$binary" run --help | awk '
        /^  [^ ]/ {
            line = substr($0, 3)
            split_at = match(line, /  +/)
            if (split_at) { form = substr(line, 1, split_at - 1); what = substr(line, split_at + RLENGTH) }
            else { form = line; what = "" }
            printf ".TP\n@B@%s@R@\n%s\n", form, what == "" ? "@EMPTY@" : what
            next
        }
        /^    +[^ ]/ { sub(/^ +/, ""); print; next }
    ' | sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e '/^\.TP$/!s/^\./\\\&./' -e "s/^'/\\\\\\&'/" \
        -e 's/@B@/\\fB/; s/@R@/\\fR/; s/^@EMPTY@$/\\\&/'
}

{
    cat <<EOF
.TH WAYGRID 1 "" "Waygrid $version" "User Commands"
.\\" Left-adjusted and unhyphenated: command forms and paths stay whole.
.ad l
.nh
.SH NAME
waygrid \\- editor and live test bed for ground navigation in container worlds
.SH SYNOPSIS
.B waygrid
.RB [ edit ]
.RI [ WORLD .aabb]
.RB [ \\-\\-script
.IR FILE ]
.RB [ \\-\\-stay ]
.RB [ \\-\\-seed
.IR N ]
.br
.B waygrid run
.I SCRIPT
.RB [ \\-\\-seed
.IR N ]
.RB [ \\-\\-timing ]
.br
.B waygrid stats
.IR WORLD .aabb
.br
.B waygrid check
.IR WORLD .aabb
.br
.B waygrid render
.IR WORLD .aabb
.B \\-o
.IR OUT .png
.RB [ \\-\\-wire ]
.RB [ \\-\\-camera
.IR X , Y , Z , YAW , PITCH ]
.RB [ \\-\\-select
.IR I ]
.br
.B waygrid
.BR \\-\\-help " | " \\-\\-version
.SH DESCRIPTION
Waygrid edits worlds made of containers: rectangular pieces of ground, each with its
own position, yaw, four corner heights and a grid of square cells.
In a container you place walls and obstacle polygons, part lines (the borders units
cross into a neighbouring container) and waypoints; worlds are saved as binary
.I .aabb
files.
On such a world Waygrid runs units: each searches a route over the containers and a
path over the waypoints of the container it stands in, and is moved one step a frame,
stopped by walls, sidestepping other units and carried across part lines.
.PP
The editor window shows the 800\\(mu600 3D view under its menu (File, Edit,
MouseAction, Make, View) and the control panel ("Ctrl Panel") beside it: the view
options, the list of groups and the list of containers, and the test bed's
Simulation group (Run/Pause, Step, Perf Graph, Log, Unit Inspector).
The window fits the screen and can be resized; the view keeps its size.
.SH COMMANDS
.TP
.B edit
Starts the editor, the default when no command is given.
.I WORLD.aabb
is opened at start as File \\[u203A] Open does.
.B \\-\\-script
.I FILE
drives the window with a session script: mouse lines become cursor events in the
view, menu and panel lines act on the window's widgets, and after the last line the
editor exits as File \\[u203A] Exit does unless
.B \\-\\-stay
is given.
.B \\-\\-seed
.I N
seeds the random generator instead of the tick count.
With no display the command says so and runs a short demo without a window, writing
its picture to
.IR waygrid\\-demo.png .
.TP
.B run
Runs a session script without a window, starting from the start-up world, and prints
its message boxes as they appear.
.B \\-\\-timing
prints the unit AI's time per frame and per walking unit at the end.
.TP
.B stats
Loads a world file as File \\[u203A] Open does and prints its Statistics text, then one
block for each container.
.TP
.B check
Reads a world file's bytes without loading them and reports either
"ok: N containers, B brushes, W waypoints" or the first problem with its byte offset.
.TP
.B render
Draws one 800\\(mu600 frame of a world, as the editor would, into a PNG file, on
Mesa's off-screen OpenGL: no display is needed.
.B \\-\\-wire
draws the wireframe view,
.B \\-\\-camera
places the camera (radians; a positive pitch looks down) and
.B \\-\\-select
.I I
selects container
.IR I .
.TP
.B assess
Loads a world file as File \\[u203A] Open does and reports how well units can navigate
it: which containers reach each other, the waypoint graph of each container, a crowd
run of
.B \\-\\-units
.I N
units on Random Path for
.B \\-\\-frames
.I F
frames (arrivals, path stretch, stuck units and warnings) and the AI time, as text or
with
.B \\-\\-json
as one JSON object;
.B \\-\\-picture
.I OUT.png
draws where units got stuck over the wire view from above.
.TP
.BI \\-\\-memory\\-budget " SIZE"
Taken by every command: the most memory loading a world or building its waypoint graph
may take (for example 8G); the default is half of the physical memory. A world that
would need more is refused.
.TP
.BR \\-\\-help ", " \\-\\-version
Print the usage or the version.
.B waygrid
.I COMMAND
.B \\-\\-help
describes one command.
.SH SESSION SCRIPTS
A session script has one command a line;
.B #
starts a comment and "double quotes" hold words with spaces.
It starts from the start-up world (one 32\\(mu32 container, mouse action Insert Wall).
Message boxes print as "message [CAPTION]: TEXT" when they are shown.
The commands:
EOF
    script_commands
    cat <<'EOF'
.SH KEYS AND MOUSE
.TP
.BR W ", " A ", " S ", " D
Fly the camera forward, left, back and right.
.TP
.RB "Left " Shift " and the mouse"
Turn the camera.
.TP
.B Home
Look at the selected container, or the first one when none is selected
(View \[u203A] Look at Selected Container).
.TP
.RB "Arrows, " "Page Up" ", " "Page Down" ", " Q ", " E
In the mouse action Select Container: move and turn the selected container or group.
.TP
.B Delete
Delete the selection (Edit \[u203A] Delete).
.TP
.BR B ", " C
Open the Brush Editor (for a selected brush) or the Container Editor.
.TP
.BR Space ", " N
Pause or run the unit AI; step it one frame.
.TP
.BR Alt " with a letter"
Open the menu it underlines; the letter of an item then chooses it.
.TP
Left button
Acts as the chosen mouse action: inserts walls, part lines, roads, waypoints, units
or containers, or selects.
.TP
Right button
Sends the selected unit to the clicked point.
.TP
Dropping a file
Opens an
.I .aabb
file dropped on the window, as File \[u203A] Open does.
.SH FILES
.TP
.I log.txt
.TQ
.I log2.txt
Created in the current folder when the editor starts; they stay empty.
.TP
.I $XDG_CONFIG_HOME/waygrid/recent
The last eight worlds opened or saved, newest first (File \[u203A] Recent);
.I ~/.config/waygrid/recent
when
.B XDG_CONFIG_HOME
is not set.
.SH EXIT STATUS
.TP
.B 0
The command did what it was asked: the editor was left with File \[u203A] Exit, every
script line ran, the world loaded or checked, the picture was written.
.TP
.B 1
It could not: a script line that cannot run (reported as "line N: ..."), a world
file that is refused, a picture that cannot be drawn or written.
.TP
.B 2
Bad arguments.
.SH EXAMPLES
Open a world in the editor:
.PP
.RS
.B waygrid edit examples/two_rooms.aabb
.RE
.PP
Build a wall in a script, save the world and check the file:
.PP
.RS
.nf
menu "MouseAction/Select Container"
click 0 0
menu "MouseAction/Insert Wall"
click \-10 0
click 10 0
file wall.aabb
menu File/Save
.fi
.RE
.PP
.RS
.B waygrid run wall.wgs && waygrid check wall.aabb
.RE
.PP
Draw a world from above its \-z side without a display:
.PP
.RS
.B waygrid render examples/two_rooms.aabb \-o two_rooms.png
.RE
EOF
} >"$output"
