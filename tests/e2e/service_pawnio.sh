#!/usr/bin/env bash
# MorvaithSvc over the PawnIO stand-in driver, installed in the prefix as the
# kernel driver "PawnIO". CPUID and the TSC come from the real instructions,
# so the service sees this machine's own processor: the scenario reads its
# vendor, family and model and gives the driver the stand-in profile of the
# same kind (its registers are the profile's). Phases:
#   1. the module file beside the service: "Driver: PawnIO ..." right after
#      the first line, in the log and in -debug; the published readings are
#      the profile's, as through the WinRing0 stand-in;
#   2. the driver refuses a register: no reading for it, one log line;
#   3. the module file missing, then the device refusing the open: the
#      reason after "File not found !", nothing published;
#   4. WinRing0.dll beside the service as well: it wins, PawnIO is not opened.
# (Neither driver present: service_driver_search.)
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
e2e_prefix
e2e_stage Svc nodriver
e2e_hold
log="$svcdir/MorvaithSvc.log"
drvdir="$WINEPREFIX/drive_c/pawnio"

log_has() { [ -f "$log" ] && tr -d '\r' <"$log" | grep -aq -- "$1"; }
wait_log() { wait_until "$2" log_has "$1"; } # text seconds
logtext() { tr -d '\r' <"$log"; }

# This machine's processor, and the stand-in profile and module of its kind.
vendor=$(sed -n 's/^vendor_id[[:space:]]*: //p' /proc/cpuinfo | head -1)
family=$(sed -n 's/^cpu family[[:space:]]*: //p' /proc/cpuinfo | head -1)
model=$(sed -n 's/^model[[:space:]]*: //p' /proc/cpuinfo | head -1)
stepping=$(sed -n 's/^stepping[[:space:]]*: //p' /proc/cpuinfo | head -1)
if ((family >= 15)); then base=15; else base=$family; fi
signature=
[[ $stepping =~ ^[0-9]+$ ]] &&
  signature=$(printf '0x%X' $(((family - base) << 20 | (model >> 4) << 16 | base << 8 | (model & 15) << 4 | stepping)))
case "$vendor" in
  GenuineIntel) module=IntelMSR profile=haswell deny=pawnio.deny_msr=0x19C ;;
  AuthenticAMD)
    if ((family >= 0x17)); then module=AMDFamily17 profile=zen4 deny=pawnio.deny_msr=0xC00000E8
    elif ((family >= 0x10)); then module=AMDFamily10 profile=amd10h deny=
    else module=AMDFamily0F profile=k8 deny=; fi ;;
  *) echo "SKIP: no PawnIO module for a $vendor processor"; exit 0 ;;
esac

# The driver: copied into the prefix, registered and started by the 64-bit
# sc (Wine runs a driver that a 32-bit process registered in its 32-bit
# driver host); ready when it has logged its start.
mkdir -p "$drvdir"
cp "$bin/PawnIOSim.sys" "$drvdir/"
echo "base=$profile" >"$drvdir/PawnIO.profile"
"$wine64" sc create PawnIO type= kernel binPath= 'C:\pawnio\PawnIOSim.sys' >/dev/null 2>&1 ||
  e2e_fail "sc create"
for ((i = 0; i < 6; i++)); do
  "$wine64" sc start PawnIO >/dev/null 2>&1
  for ((j = 0; j < 30; j++)); do
    grep -aq '^start' "$drvdir/PawnIO.log" 2>/dev/null && break 2
    sleep 0.2
  done
done
grep -aq '^start' "$drvdir/PawnIO.log" 2>/dev/null || e2e_fail "the PawnIO stand-in did not start"
cp "$bin/pawnio-modules/$module.bin" "$svcdir/"

# Starts the service and waits for its record (or, with "none", for its end).
start_service() { # what [none]
  out=$(svc -install)
  if [ "${2:-}" = none ]; then
    wait_log ' - Leaving Service$' 10 || e2e_fail "$1: no Leaving Service: $(logtext)"
    [ "$(dump | field Section)" = none ] || e2e_fail "$1: section published"
  else
    [ "$out" = "Status : SERVICE_RUNNING" ] || e2e_fail "$1: install printed: $out"
    rec=$("$wine" "$svcwin\\blockdump.exe" --wait 20 2>/dev/null | tr -d '\r')
    [ "$(field Accepted <<<"$rec")" = 1 ] || e2e_fail "$1: no record: $rec $(logtext)"
  fi
}
stop_service() { # what
  [ "$(svc -uninstall)" = "Status : not installed" ] || e2e_fail "$1: uninstall"
}
# The TSC clock is this machine's; the processor clock is its effective
# ratio over the base ratio: ratio_of CpuClock TscClock expected what
ratio_of() {
  awk -v c="$1" -v t="$2" -v r="$3" 'BEGIN { exit !(t > 0 && c / t > r * 0.99 && c / t < r * 1.01) }' ||
    e2e_fail "$4: CpuClock $1 over TscClock $2 is not $3"
}

# 1. Through PawnIO.
start_service pawnio
# Two more passes, so that the loads and the effective clock are measured.
wait_records 2 5 || e2e_fail "pawnio: the record does not change"
rec=$(dump)
cpus=$(field SystemProcessors <<<"$rec")
generation=$(field Generation <<<"$rec")
sed -n 2p <(logtext) | grep -aq " - Driver: PawnIO 2\.2\.0, module $module\$" ||
  e2e_fail "driver line: $(logtext)"
sed -n 1p <(logtext) | grep -aq " - Morvaith Service ${version//./\\.}\$" || e2e_fail "first line: $(logtext)"
[ -z "$signature" ] || [ "$(field Signature <<<"$rec")" = "$signature" ] ||
  e2e_fail "signature of this machine $signature: $rec"
[ "$(field ProcessorCount <<<"$rec")" = "$cpus" ] || e2e_fail "processor count: $rec"
IFS=, read -r -a temps <<<"$(field Temperatures <<<"$rec")"
tsc=$(field TscClock <<<"$rec")
cpu=$(field CpuClock <<<"$rec")
case "$generation" in
  1 | 2 | 3 | 4 | 5 | 6 | 8 | 9 | 11 | 13)  # the multiplier clock on the Haswell registers
    [ "$(field TjMax <<<"$rec")" = 100 ] || e2e_fail "TjMax: $rec"
    for ((i = 0; i < cpus && i < 8; i++)); do in_range "${temps[i]}" $((40 + 2 * i)) $((40 + 2 * i)) "temperature $i"; done
    ratio_of "$cpu" "$tsc" 1.117647 "IDA ratio 38 over base 34"
    grep -aq ' - Intel Dynamic Acceleration technology (IDA) found$' <(logtext) || e2e_fail "IDA line" ;;
  14)  # Zen: a CCD temperature of the Zen 4 profile, or its Tctl less the
      # offset of this processor's brand (up to 27 C); APERF/MPERF copies
    for ((i = 0; i < cpus && i < 16; i++)); do in_range "${temps[i]}" 38.5 65.5 "temperature $i"; done
    ratio_of "$cpu" "$tsc" 1.222222 "APERF over MPERF 55/45" ;;
  12)
    [ "$cpu" = "$tsc" ] || e2e_fail "AMD CpuClock: $rec" ;;
  *)  # a processor the model tables do not know: the TSC clock only
    [ "$cpu" = "$tsc" ] || e2e_fail "unsupported: CpuClock: $rec" ;;
esac
for ((i = cpus; i < 16; i++)); do in_range "${temps[i]}" 0 0 "temperature $i"; done
stop_service pawnio

# -debug: the driver line right after the version line (read as soon as it
# is there; the program then ends by its process id).
"$wine" "$svcwin\\MorvaithSvc.exe" -debug </dev/null >"$svcdir/debug.txt" 2>/dev/null &
debugpid=$!
for ((i = 0; i < 100; i++)); do
  (($(tr -d '\r' <"$svcdir/debug.txt" | grep -avc '^$') >= 2)) && break
  sleep 0.1
done
kill "$debugpid" 2>/dev/null
wait "$debugpid" 2>/dev/null
debug=$(tr -d '\r' <"$svcdir/debug.txt" | grep -av '^$' | head -2)
[ "$debug" = "Morvaith Service $version"$'\n'"Driver: PawnIO 2.2.0, module $module" ] ||
  e2e_fail "-debug start: $debug"

# 2. The driver refuses a register: no reading, one log line however many
# passes. (The older AMD families read no register the stand-in can refuse,
# and a processor no table knows reads none at all.)
if [ -n "$deny" ] && [ "$generation" != 0 ]; then
echo "$deny" >>"$drvdir/PawnIO.profile"
start_service refused
refusal=" - PawnIO: ioctl_read_msr ${deny#*=} refused (status 0xC0000022)\$"
wait_log "$refusal" 5 || e2e_fail "no line for the refused register: $(logtext)"
# Two more passes that meet the refused register again.
wait_records 2 5 || e2e_fail "refused: the record does not change"
rec=$(dump)
[ "$(grep -ac -- "$refusal" <(logtext))" = 1 ] || e2e_fail "refusal logged more than once: $(logtext)"
case "$module" in
  IntelMSR)
    IFS=, read -r -a temps <<<"$(field Temperatures <<<"$rec")"
    for ((i = 0; i < 16; i++)); do in_range "${temps[i]}" 0 0 "refused: temperature $i"; done ;;
  AMDFamily17)
    [ "$(field CpuClock <<<"$rec")" = "$(field TscClock <<<"$rec")" ] || e2e_fail "refused: clock: $rec" ;;
esac
stop_service refused
fi

# 3. No module file; then a device that refuses the open.
echo "base=$profile" >"$drvdir/PawnIO.profile"
mv "$svcdir/$module.bin" "$svcdir/$module.off"
start_service "no module" none
[ "$(logtext | sed 's/^.* - //')" = "File not found !"$'\n'"PawnIO: module $module.bin not found beside the program"$'\n'"Leaving Service" ] ||
  e2e_fail "log without the module: $(logtext)"
stop_service "no module"
mv "$svcdir/$module.off" "$svcdir/$module.bin"
echo "pawnio.deny_open=1" >>"$drvdir/PawnIO.profile"
start_service "open denied" none
logtext | grep -aq ' - PawnIO: access denied (run as the service or as administrator)$' ||
  e2e_fail "log of the denied open: $(logtext)"
stop_service "open denied"

# 4. WinRing0.dll beside the service wins; PawnIO is not even opened.
echo "base=$profile" >"$drvdir/PawnIO.profile"
cp "$bin/WinRing0.dll" "$svcdir/"
echo "base=amd10h" >"$svcdir/WinRing0.profile"
before=$(grep -ac '^open ' "$drvdir/PawnIO.log")
start_service winring0
sed -n 2p <(logtext) | grep -aq ' - Driver: WinRing0\.dll$' || e2e_fail "WinRing0 line: $(logtext)"
[ "$(field Signature <<<"$rec")" = 0x100F42 ] || e2e_fail "WinRing0's processor: $rec"
[ "$(grep -ac '^open ' "$drvdir/PawnIO.log")" = "$before" ] || e2e_fail "PawnIO opened beside a working WinRing0"
stop_service winring0
echo PASS
