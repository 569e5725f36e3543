#!/usr/bin/env bash
# Over-temperature alarm: the service publishes the hot stand-in profile
# (88, 90, ... degrees) and the layout's processor threshold is 85. The alarm
# pop-up ("Alarm, TjMax= 85°C", "CPU=" and the hottest shown processor's
# temperature) appears in the ticks of the second half of each second, and
# the LCD shows the plain layout in the first half: it blinks. The LCD is
# asked for in the alarm's tick and given back right after it.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/applet_lib.inc"
applet_setup
applet_service haswell-hot
cpus=$(dump | field SystemProcessors)
hot=(88 90 92 94 89 91 93 95)
temps=$(for ((i = 0; i < cpus && i < 8; i++)); do printf '%d ' "${hot[i]}"; done)
# The threshold of the [Processor] section (its first Alarm key).
sed -i '0,/^Alarm=0/s//Alarm=85/' "$appdir/Kestrani.ini"
grep -q '^Alarm=85' "$appdir/Kestrani.ini" || e2e_fail "could not set the threshold"
render --ini "$appdir/Kestrani.ini" --set processors="$cpus" --set "temperature=$temps" --alarm \
  --out "$work/alarm.bmp" >/dev/null || e2e_fail "kestrani-render failed"
echo "keep_frames = 1" >"$appdir/lgLcd.profile"

applet_start
wait_frames 8 30 || e2e_fail "no frames from the applet"
# Wait for the first alarm, then watch 6 seconds of frames.
for ((i = 0; i < 40; i++)); do
  grab_frame "$work/f.pgm"
  frame_check region "$work/f.pgm" "$work/alarm.bmp" 10 8 150 35 >/dev/null && break
done
((i < 40)) || e2e_fail "no alarm pop-up as kestrani-render draws it within 10 s"
# Watches 6 seconds of frames; sets pattern, report and groups, and says
# why the alarm did not blink as it should (exit 1).
watch_blink() {
  local from to seq tick frames=()
  from=$(frame_count)
  sleep 6 # the span whose frames show the blink
  to=$(frame_count)
  pattern=
  for ((seq = from + 1; seq <= to; seq++)); do
    tick=$(awk -v s="$seq" '$1 == s { print $3 }' "$lcdout/frames.log")
    if frame_check region "$(kept_frame "$seq")" "$work/alarm.bmp" 10 8 150 35 >/dev/null; then
      pattern+=A
      frames+=("$tick A")
    elif is_popup "$(kept_frame "$seq")"; then
      pattern+=P
    else
      pattern+=.
      frames+=("$tick .")
    fi
  done
  echo "frames of 6 s (A alarm, . plain layout, P other pop-up): $pattern"
  [[ $pattern != *P* ]] || e2e_fail "another pop-up showed: $pattern"
  # The alarm's ticks of one second (a group) lie in its second half: a group
  # spans less than 500 ms, the layout shows for the first half of the next
  # second before the next group, and the groups start about a second apart.
  report=$(printf '%s\n' "${frames[@]}" | awk '
    $2 == "A" { if (!inside) { n++; first[n] = $1 } last[n] = $1; inside = 1; next }
    { inside = 0 }
    END {
      bad = 0
      for (g = 1; g <= n; g++) {
        printf "group %d: %d..%d ms", g, first[g], last[g]
        if (last[g] - first[g] >= 550) { printf " (spans %d ms)", last[g] - first[g]; bad = 1 }
        if (g > 1) {
          printf ", %d ms after the previous start, %d ms after its end", first[g] - first[g - 1], first[g] - last[g - 1]
          if (first[g] - last[g - 1] < 400 || first[g] - first[g - 1] < 600 || first[g] - first[g - 1] > 1500) bad = 1
        }
        printf "\n"
      }
      print "groups", n
      exit bad
    }')
  local bad=$?
  echo "$report" | sed 's/^/  /'
  groups=$(sed -n 's/^groups //p' <<<"$report")
  if ((bad)); then
    why="the alarm does not blink in the second half of each second"
    return 1
  fi
  if ((groups < 4)); then
    why="the alarm showed in only $groups of 6 seconds: $pattern"
    return 1
  fi
}
# A tick that a busy machine delays by a few milliseconds can put one frame
# out of its half second: a second look decides.
if ! watch_blink; then
  echo "first look: $why; looking again"
  watch_blink || e2e_fail "$why"
fi
# The foreground: asked for and given back again.
asks=$(awk '$2 == 1' "$lcdout/foreground.log" | wc -l)
backs=$(awk '$2 == 0' "$lcdout/foreground.log" | wc -l)
((asks >= groups && backs >= groups)) || e2e_fail "foreground asked $asks, given back $backs times for $groups alarms"
echo "foreground: $asks requests, $backs releases"

# A threshold relative to TjMax (100 in this profile) counts in degrees
# Celsius and is compared in the display unit: -4 is 96 C, 205 F, above every
# processor (at most 95 C, 203 F), so no alarm shows with Fahrenheit on, at
# start and after the menu switched Fahrenheit off and on again.
no_popup_for() { # seconds what
  local from to seq
  from=$(frame_count)
  sleep "$1" # the span in which no alarm may show
  to=$(frame_count)
  ((to > from)) || e2e_fail "no frames $2"
  # The restarted applet numbers its frames from 1 again: take the numbers
  # from the log's lines.
  for seq in $(awk -v a="$from" -v b="$to" 'NR > a && NR <= b { print $1 }' "$lcdout/frames.log"); do
    [ -f "$(kept_frame "$seq")" ] || e2e_fail "frame $seq was not kept"
    ! is_popup "$(kept_frame "$seq")" || e2e_fail "a pop-up (the alarm) showed $2, frame $seq"
  done
  echo "no alarm in $((to - from)) frames $2"
}
client command 1000 >/dev/null
client wait-gone 10 >/dev/null || e2e_fail "the applet did not end"
sed -i 's/^Alarm=85/Alarm=-4/; s/^Fahrenheit=.*/Fahrenheit=1/' "$appdir/Kestrani.ini"
grep -q '^Fahrenheit=1' "$appdir/Kestrani.ini" || e2e_fail "could not switch Fahrenheit on"
applet_running
wait_frames 8 10 || e2e_fail "no frames after the restart"
no_popup_for 3 "with Alarm=-4 in Fahrenheit"
client command 1003 >/dev/null
wait_frames 8 10 || e2e_fail "no frames in Celsius"
client command 1003 >/dev/null
wait_frames 4 10 || e2e_fail "no frames in Fahrenheit again"
no_popup_for 3 "after Fahrenheit off and on from the menu"

# The GPU alarms blink in applet_gpu_nvidia.sh and applet_gpu_ati.sh, which
# name the prefix's display adapter so that the applet picks a GPU reader.
echo "PASS"
