# Shared helpers of the service scenarios; sourced, never run by itself.
# The Wine prefix, the display and the waits are the run command's too
# (scripts/wine-session.sh: $wine, wait_for, wait_until, ...). e2e_prefix
# makes the scenario's fresh WINEPREFIX under $KES_WINE_ROOT and removes it
# when the scenario exits.
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-session.sh"
export LC_ALL=C
# The built version: the project's version in the top CMakeLists.txt, in
# the four numbers of the programs' file version.
IFS=. read -r -a version_parts < <(sed -n 's/^project(Kestrani VERSION \([0-9.]*\).*/\1/p' \
  "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
version_parts=("${version_parts[0]}" "${version_parts[1]:-0}" "${version_parts[2]:-0}" "${version_parts[3]:-0}")
version=$(IFS=.; echo "${version_parts[*]}")

e2e_fail() { kes_fail "$@"; }

e2e_cleanup() { kes_prefix_end; }

e2e_prefix() {
  kes_prefix "${KES_WINE_ROOT:?KES_WINE_ROOT not set}" e2e
  trap e2e_cleanup EXIT
}

# Copies the service, the driver stand-in (unless "nodriver") and the reader
# into C:\<folder>; sets svcdir (Unix path) and svcwin (Windows path).
# e2e_stage folder profile|nodriver
e2e_stage() {
  local folder=$1 profile=$2
  svcdir="$WINEPREFIX/drive_c/$folder"
  svcwin="C:\\$folder"
  mkdir -p "$svcdir"
  cp "$bin/MorvaithSvc.exe" "$bin/blockdump.exe" "$svcdir/"
  if [ "$profile" != nodriver ]; then
    cp "$bin/WinRing0.dll" "$svcdir/"
    echo "base=$profile" >"$svcdir/WinRing0.profile"
  fi
}

# Runs the service program with the given arguments; output without CRs.
svc() {
  "$wine" "$svcwin\\MorvaithSvc.exe" "$@" 2>/dev/null | tr -d '\r'
}

# The published block as blockdump prints it.
dump() {
  "$wine" "$svcwin\\blockdump.exe" 2>/dev/null | tr -d '\r'
}

# field NAME < dump output
field() {
  sed -n "s/^$1=//p"
}

# True when the reader accepts the published block.
block_accepted() { [ "$(dump | field Accepted)" = 1 ]; }

# Waits up to $1 seconds until the block is accepted by the reader.
wait_accepted() { wait_until "$1" block_accepted; }

# True when the published record differs from $1 (dump's output).
record_is_not() { [ "$(dump)" != "$1" ]; }

# Waits (at most $2 seconds for each) until the service has published $1
# records after the present one: every pass changes the record (its loads
# and measured clocks).
wait_records() {
  local n last
  for ((n = 0; n < $1; n++)); do
    last=$(dump)
    wait_until "$2" record_is_not "$last" || return 1
  done
}

# Service state as "sc query" reports it (e.g. RUNNING, PAUSED, STOPPED).
sc_state() {
  "$wine" sc query MorvaithSvc 2>/dev/null | tr -d '\r' | sed -n 's/.*STATE *: *[0-9]* *\([A-Z_]*\).*/\1/p'
}
sc_state_is() { [ "$(sc_state)" = "$1" ]; }

# The console of a program the script runs in tmux (server $sock, session
# $session), without trailing blanks; wait_screen PATTERN SECONDS waits
# until a line of it matches.
screen() { tmux -L "$sock" capture-pane -p -J -S -3000 -t "$session" | sed 's/ *$//'; }
screen_shows() { screen | grep -aEq -- "$1"; }
wait_screen() { wait_until "$2" screen_shows "$1"; }

# Asserts that a floating-point value lies in [lo, hi].
in_range() { # value lo hi what
  awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(v + 0 >= lo && v + 0 <= hi) }' ||
    e2e_fail "$4 = $1, expected $2..$3"
}

# Keeps one program of the session alive: Wine ends its services when the
# last ordinary program of a prefix exits.
e2e_hold() {
  "$wine" "$svcwin\\blockdump.exe" --hold >/dev/null 2>&1 &
  holder=$!
  wait_for 20 "blockdump --hold runs in the session" wine_program_runs "$holder"
}
