#!/usr/bin/env bash
# The user's folders under a name the ANSI code page cannot hold ("Ł" on a
# Western system, where its best fit "L" names another folder): the INI file
# and its background under Kestrani\ in such a local application-data folder
# are found and read (the LCD shows that background), the start writes its
# [Debug] key into that file, and soft button 2 saves the capture into such
# a Pictures folder. Then a user without a layout there: the installed
# default layout (Default\ beside the program) is copied into the folder,
# with its background, and drawn; a layout of the user's own is never
# replaced. Without the default either, the missing-INI box names the path.
# Last, the program itself in a folder named with Ł, its layout beside it.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/applet_lib.inc"
# Wine names Unix files in the locale's character set: UTF-8 here, so that
# the folders made below are the ones Wine's programs see. The ANSI code
# page stays the Western one.
export LC_ALL=C.UTF-8
applet_setup
rm -f "$appdir/Kestrani.ini" "$appdir/Kestrani.bmp"

# The folders, named with U+0141; Wine's registry takes them from a
# UTF-16 file, whatever the Unix locale.
user="$WINEPREFIX/drive_c/users/Łukasz"
local_dir="$user/AppData/Local"
pictures_dir="$user/Pictures"
mkdir -p "$local_dir" "$pictures_dir" "$WINEPREFIX/drive_c/users/Lukasz/AppData/Local/Kestrani"
python3 - "$work/folders.reg" <<'PY'
import sys
key = r"HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer"
lines = ["Windows Registry Editor Version 5.00", ""]
for sub in ("User Shell Folders", "Shell Folders"):
    lines += ["[%s\\%s]" % (key, sub),
              '"Local AppData"="C:\\\\users\\\\\u0141ukasz\\\\AppData\\\\Local"',
              '"My Pictures"="C:\\\\users\\\\\u0141ukasz\\\\Pictures"', ""]
open(sys.argv[1], "wb").write(("\ufeff" + "\r\n".join(lines) + "\r\n").encode("utf-16-le"))
PY
cp "$work/folders.reg" "$appdir/folders.reg"
"$wine" regedit /s 'C:\Kestrani\folders.reg' >/dev/null 2>&1 || e2e_fail "regedit did not take the folders"

# A layout that hides every value, over a striped background of its own:
# the frames are that background.
striped() { # INI BMP
  printf '[Common]\r\nClock=255,255\r\n' >"$1"
  python3 - "$2" <<'PY'
import struct, sys
w, h = 160, 43
stride = (w * 3 + 3) & ~3
rows = b"".join(bytes(b for x in range(w) for b in ((0, 0, 0) if (x // 4 + y // 3) % 2 else (255, 255, 255)))
                + bytes(stride - 3 * w) for y in reversed(range(h)))
header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 54 + len(rows), 0, 0, 54, 40, w, h, 1, 24, 0, len(rows), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(header + rows)
PY
}
shows_striped() { # what
  wait_frames 4 30 || e2e_fail "no frames: $1"
  grab_frame "$work/frame.pgm"
  [ "$(frame_check diff "$work/frame.pgm" "$work/striped.bmp")" = 0 ] || e2e_fail "the LCD does not show $1"
}
mkdir -p "$local_dir/Kestrani"
striped "$local_dir/Kestrani/Kestrani.ini" "$local_dir/Kestrani/Kestrani.bmp"
render --ini "$local_dir/Kestrani/Kestrani.ini" --out "$work/striped.bmp" >/dev/null || e2e_fail "kestrani-render failed"

applet_start
shows_striped "the background beside the INI file under the folder named with Ł"
[ -n "$(ini_get "$local_dir/Kestrani/Kestrani.ini" Debug DisplayDevice)" ] ||
  e2e_fail "the start wrote no [Debug] key into the INI file under the folder named with Ł"
[ -z "$(ls "$WINEPREFIX/drive_c/users/Lukasz/AppData/Local/Kestrani")" ] || e2e_fail "files went to the folder named with L"
press 2
for ((i = 0; i < 50; i++)); do
  shot=$(ls "$pictures_dir"/*.bmp 2>/dev/null | head -n1)
  [ -n "$shot" ] && break
  sleep 0.1
done
[ -n "$shot" ] || e2e_fail "no capture in the Pictures folder named with Ł"
echo "capture: ${shot#"$WINEPREFIX/"}"
[ "$(od -An -tu4 -j2 -N4 "$shot" | tr -d ' ')" = "$(stat -c %s "$shot")" ] || e2e_fail "capture file incomplete"
applet_exit

# A user whose folder holds no layout, the default installed beside the
# program: copied (INI file and background) and drawn.
rm -rf "$local_dir/Kestrani"
mkdir -p "$appdir/Default"
striped "$appdir/Default/Kestrani.ini" "$appdir/Default/Kestrani.bmp"
applet_start
shows_striped "the default layout copied into the user's folder"
cmp -s "$appdir/Default/Kestrani.bmp" "$local_dir/Kestrani/Kestrani.bmp" || e2e_fail "the default background was not copied"
[ -n "$(ini_get "$local_dir/Kestrani/Kestrani.ini" Debug DisplayDevice)" ] ||
  e2e_fail "the copied layout is not the one in use (no [Debug] key written into it)"
[ -z "$(ini_get "$appdir/Default/Kestrani.ini" Debug DisplayDevice)" ] || e2e_fail "the default itself was written"
applet_exit

# The user's own layout stays as it is; a default changed later is not copied.
echo "; the user's own line" >>"$local_dir/Kestrani/Kestrani.ini"
echo "; a newer default" >>"$appdir/Default/Kestrani.ini"
applet_start
shows_striped "the user's own layout"
tail -n1 "$local_dir/Kestrani/Kestrani.ini" | grep -q "the user's own line" || e2e_fail "the user's layout was replaced"
applet_exit

# No default either: the missing-INI box with the user's path.
rm -rf "$local_dir/Kestrani" "$appdir/Default"
applet_start
text=$(client dialog-text) || e2e_fail "no error box without any layout"
echo "box: $(head -n1 <<<"$text")"
grep -q '^Error, C:\\users\\.*\\AppData\\Local\\Kestrani\\Kestrani.ini' <<<"$text" || e2e_fail "box text '$text'"
grep -q 'Lukasz' <<<"$text" && e2e_fail "the box names the folder with L: '$text'"
client dialog-close >/dev/null
client wait-gone 10 || e2e_fail "the program still runs after the box"
wait "$applet_pid" 2>/dev/null
applet_pid=

# The archive unpacked under the user's folder: the program's own folder is
# named with Ł too, and its layout beside it is found and drawn.
prog="$user/Downloads/Kestrani"
mkdir -p "$prog"
cp "$appdir/Kestrani.exe" "$appdir/lgLcdWrapper.dll" "$prog/"
striped "$prog/Kestrani.ini" "$prog/Kestrani.bmp"
export KES_LGLCD_OUT='C:\Kestrani\lgLcd.out'
(cd "$appdir" && exec "$wine" "$prog/Kestrani.exe" >/dev/null 2>&1) &
applet_pid=$!
shows_striped "the layout beside a program in a folder named with Ł"
[ -n "$(ini_get "$prog/Kestrani.ini" Debug DisplayDevice)" ] ||
  e2e_fail "the start wrote no [Debug] key into the INI file beside the program"
applet_exit
echo PASS
