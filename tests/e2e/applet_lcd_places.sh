#!/usr/bin/env bash
# Where the applet takes the LCD library from: its own folder or the system
# folder, and then from exactly the place where it found it. A library in
# the system folder binds the LCD and its frames arrive; a library only in
# the current directory is never loaded.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/applet_lib.inc"
applet_setup
if [ "$KES_ARCH" = win32 ]; then
  sysdir="$WINEPREFIX/drive_c/windows/syswow64"
else
  sysdir="$WINEPREFIX/drive_c/windows/system32"
fi
# The stand-in keeps writing where the scenario looks, wherever it lies.
export KES_LGLCD_OUT='C:\Kestrani\lgLcd.out' KES_LGLCD_PROFILE='C:\Kestrani\lgLcd.profile'

# Only in the system folder.
mv "$appdir/lgLcdWrapper.dll" "$sysdir/"
applet_start
wait_frames 4 30 || e2e_fail "no frames with the LCD library in the system folder: $(cat "$lcdout/session.log" 2>/dev/null)"
grep -q 'open result=0' "$lcdout/session.log" || e2e_fail "the LCD was not opened"
echo "library in the system folder: frames arrive"
applet_exit

# Only in the current directory: not loaded, no attempt, the applet runs on.
rm -f "$sysdir/lgLcdWrapper.dll" "$lcdout"/*
cwd="$WINEPREFIX/drive_c/Current"
mkdir -p "$cwd"
cp "$bin/lgLcdWrapper.dll" "$cwd/"
(cd "$cwd" && exec "$wine" "$appwin\\Kestrani.exe" >/dev/null 2>&1) &
applet_pid=$!
client wait-window 30 >/dev/null || e2e_fail "no applet window"
sleep 2 # about eight ticks in which no library may be loaded
[ -e "$lcdout/session.log" ] && e2e_fail "the library in the current directory was loaded: $(cat "$lcdout/session.log")"
echo "library in the current directory: not loaded"
applet_exit
echo "PASS"
