#!/usr/bin/env bash
# The built man page reads as a man page: its sections in order, nothing past 80 columns
# when man renders it at 80, no roff warnings or leaked escapes, and the script commands,
# the files and the version of the program itself.
# usage: manpage_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
page=$build/waygrid.1
command -v man >/dev/null || { echo "skipped: man is not installed"; exit 0; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$page" ] || fail "no man page at $page"
text=$(mktemp)
warnings=$(mktemp)
trap 'rm -f "$text" "$warnings"' EXIT
MANWIDTH=80 MAN_KEEP_FORMATTING= man --warnings -E UTF-8 -l "$page" 2>"$warnings" | col -b >"$text"
[ ! -s "$warnings" ] || fail "roff warnings: $(cat "$warnings")"
long=$(awk 'length($0) > 80' "$text")
[ -z "$long" ] || fail "lines past 80 columns: $long"
! grep -q '\\&\|\\e\|\\f\|@B@\|@EMPTY@' "$text" || fail "escapes leaked: $(grep '\\&\|\\e\|\\f\|@' "$text")"

expected=(NAME SYNOPSIS DESCRIPTION COMMANDS "SESSION SCRIPTS" "KEYS AND MOUSE" FILES "EXIT STATUS" EXAMPLES)
sections=$(grep -E '^[A-Z][A-Z ]+$' "$text" | grep -v '^WAYGRID')
[ "$sections" = "$(printf '%s\n' "${expected[@]}")" ] || fail "sections are: $(echo $sections)"
echo "ok: the sections in order"
after_description=$(sed -n '/^DESCRIPTION$/{n;p}' "$text")
[[ "$after_description" != *usage:* ]] || fail "DESCRIPTION starts with the usage line"

for word in log.txt log2.txt waygrid/recent Home "Look at Selected Container" render --version; do
    grep -qF -- "$word" "$text" || fail "the page does not mention $word"
done
for form in $("$build/waygrid" run --help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' | sort -u); do
    sed -n '/^SESSION SCRIPTS$/,/^KEYS AND MOUSE$/p' "$text" | grep -qE "^ +$form( |$)" ||
        fail "SESSION SCRIPTS lacks the command $form"
done
grep -q "Waygrid $("$build/waygrid" --version | sed 's/^waygrid //')" "$text" || fail "the page shows no version"
echo "ok: the man page renders cleanly at 80 columns"
