#!/usr/bin/env bash
# The applet on a Zen 4, first through its own sampler (the driver library
# beside it, no service), then through the service: every processor's
# temperature on the LCD is its CCD's (63.25 C on CCD 0), with the average
# beside it, as kestrani-render draws them, and page 2 names the source.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/applet_lib.inc"
applet_setup
cp "$bin/WinRing0.dll" "$appdir/"
echo "base=zen4" >"$appdir/WinRing0.profile"
cp "$bin/blockdump.exe" "$appdir/"
cpus=$("$wine" "$appwin\\blockdump.exe" 2>/dev/null | tr -d '\r' | field SystemProcessors)
((cpus >= 1)) || e2e_fail "no processor count"
applet_running

temps=$(for ((i = 0; i < cpus; i++)); do printf '63.25 '; done)
render --ini "$appdir/Kestrani.ini" --set processors="$cpus" --set "temperature=$temps" \
  --out "$work/zen4.bmp" >/dev/null || e2e_fail "kestrani-render failed"
# The CCD temperatures on the LCD, and page 2 naming the source ($1).
check_lcd() {
  local differ
  differ=$(wait_temperatures "$work/zen4.bmp") || e2e_fail "$1: the CCD temperatures are not on the LCD: $differ"
  echo "$1: temperatures of CCD 0 on the LCD"
  render_page 2 "$work/page2.bmp" --set "service=$1"
  press 8 8
  wait_page "$work/page2.bmp" 5 "$work/f2.pgm" || e2e_fail "page 2 does not read $1"
  echo "page 2 reads $1"
}
check_lcd "Internal Service"

# The service on the same processor, the applet without a driver library.
applet_exit
rm "$appdir/WinRing0.dll" "$appdir/WinRing0.profile"
applet_service zen4
applet_running
check_lcd "Service $version"
