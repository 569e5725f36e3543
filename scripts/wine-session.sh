# The Wine prefix, the X display and the waits that the run command, the
# Windows tests (tests/wine-run.sh) and the end-to-end scenarios share;
# sourced, never run by itself.
#
#   kes_wine_loader ARCH         Wine's loader for a build's programs
#   kes_prefix ROOT NAME         a fresh WINEPREFIX, copied from ROOT's template
#   kes_prefix_end               ends the prefix's wineserver and removes it
#   kes_display                  an Xvfb display of its own (DISPLAY, kes_xvfb_pid)
#   kes_display_end              ends that Xvfb
#   wait_until SECONDS CMD...    until CMD succeeds; status 1 after the deadline
#   wait_for SECONDS WHAT CMD... the same, failing with "WHAT" after the deadline
#   process_ended PID            true once the process has ended
#   wine_program_runs PID        true once a Wine process runs its Windows program
#   kes_fail MESSAGE             "FAIL: MESSAGE" on standard error, exit 1
#
# $wine is the loader of the build under test: KES_WINE if set, else the one
# of KES_ARCH (win64 when unset). The 32-bit loader runs PE32 programs in a
# prefix made by wine64.

# kes_wine_loader win32|win64: the loader's path (status 1 for another name).
kes_wine_loader() {
  case $1 in
  win32) echo /usr/lib/wine/wine ;;
  win64) echo /usr/lib/wine/wine64 ;;
  *) return 1 ;;
  esac
}

wine=${KES_WINE:-$(kes_wine_loader "${KES_ARCH:-win64}")}
wine64=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
kes_xvfb_pid=

kes_fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# kes_prefix ROOT NAME: makes ROOT/template once (wineboot -i by wine64,
# under a lock, so parallel tests share it), then copies it to a fresh
# ROOT/NAME-XXXXXX and exports it as WINEPREFIX: every test starts from the
# same clean state.
kes_prefix() {
  local root=$1 name=$2
  mkdir -p "$root"
  (
    flock 9
    if [ ! -f "$root/template/.ready" ]; then
      rm -rf "$root/template"
      WINEPREFIX="$root/template" "$wine64" wineboot -i >/dev/null 2>&1
      WINEPREFIX="$root/template" "$wineserver" -w
      touch "$root/template/.ready"
    fi
  ) 9>"$root/.lock"
  WINEPREFIX=$(mktemp -d "$root/$name-XXXXXX")
  export WINEPREFIX
  cp -a "$root/template/." "$WINEPREFIX/"
}

# Ends every Wine process of the prefix (its own wineserver) and removes it.
kes_prefix_end() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k >/dev/null 2>&1
    "$wineserver" -w >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
  fi
}

# Xvfb on a display number of its own choosing (-displayfd, so parallel
# tests never race for one); waits until it is there.
kes_display() {
  local fd_file
  fd_file=$(mktemp)
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$fd_file" 2>/dev/null &
  kes_xvfb_pid=$!
  wait_until 10 test -s "$fd_file" || {
    rm -f "$fd_file"
    kes_fail "Xvfb did not start"
  }
  export DISPLAY=":$(head -n1 "$fd_file")"
  rm -f "$fd_file"
}

kes_display_end() {
  [ -n "$kes_xvfb_pid" ] && kill "$kes_xvfb_pid" 2>/dev/null && wait "$kes_xvfb_pid" 2>/dev/null
  kes_xvfb_pid=
}

# Milliseconds of the clock, from bash's own microseconds (whatever the
# locale's decimal sign).
kes_now_ms() { echo $((${EPOCHREALTIME//[!0-9]/} / 1000)); }

# wait_until SECONDS COMMAND [ARGS...]: runs the command every 0.1 s until
# it succeeds (status 0) or SECONDS (a decimal number) have passed (status 1).
wait_until() {
  local deadline now
  deadline=$(($(kes_now_ms) + $(awk -v s="$1" 'BEGIN { printf "%d", s * 1000 }')))
  shift
  while :; do
    "$@" && return 0
    now=$(kes_now_ms)
    ((now < deadline)) || return 1
    sleep 0.1
  done
}

process_ended() { ! kill -0 "$1" 2>/dev/null; }

# Wine names a process by its Windows program's path ("C:\...") once the
# program runs in the prefix's session; until then it bears the loader's name.
wine_program_runs() {
  local name
  name=$(tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline") || return 1
  [[ $name == [A-Za-z]:\\* ]]
}

# wait_for SECONDS WHAT COMMAND [ARGS...]: as wait_until, but a deadline
# that passes ends the script: "FAIL: WHAT (not within SECONDS s)". Run it
# in the script's own shell, not in $(...).
wait_for() {
  local seconds=$1 what=$2
  shift 2
  wait_until "$seconds" "$@" || kes_fail "$what (not within $seconds s)"
}
