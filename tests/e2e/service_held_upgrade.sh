#!/usr/bin/env bash
# An upgrade while another program (the Services console, a monitoring
# tool) holds the service open: "-uninstall" then only marks the service for
# deletion, and the "-install" that follows must not take it for installed.
# It waits, says so in a line, creates the service once the other program
# lets go, and the service runs afterwards.
set -u
bin=$1
source "$(dirname "$0")/lib.sh"
e2e_prefix
e2e_stage Morvaith haswell
cp "$bin/svcctl.exe" "$svcdir/"
e2e_hold
work=$(mktemp -d)
trap 'rm -rf "$work"; e2e_cleanup' EXIT

# hold MS: a program that holds the service open for MS milliseconds.
hold() {
  "$wine" "$svcwin\\svcctl.exe" hold MorvaithSvc "$1" >"$work/hold.log" 2>/dev/null &
  holder_pid=$!
  wait_for 10 "the holder opened the service" grep -q held "$work/hold.log"
}

[ "$(svc -install)" = "Status : SERVICE_RUNNING" ] || e2e_fail "first install"
hold 6000
out=$(svc -uninstall)
[ "$out" = "Status : SERVICE_STOPPED" ] || e2e_fail "a held service should stay, marked for deletion: $out"
out=$(svc -install)
echo "$out"
grep -q ' - The service is marked for deletion: waiting' <<<"$out" || e2e_fail "no line about the wait: $out"
[ "$(tail -n1 <<<"$out")" = "Status : SERVICE_RUNNING" ] || e2e_fail "install over a marked service: $out"
grep -q releasing "$work/hold.log" || e2e_fail "the install came back while the holder still held the service"
wait "$holder_pid"
wait_until 10 sc_state_is RUNNING || e2e_fail "after the holder let go: $(svc)"
wait_accepted 15 || e2e_fail "no record from the new service"
grep -aq 'Description *REG_SZ *Stellt' <<<"$("$wine" reg query 'HKLM\System\CurrentControlSet\Services\MorvaithSvc' 2>/dev/null)" ||
  e2e_fail "the new service has no description"

# Unmarked and installed: left alone at once.
start=$(date +%s)
out=$(WINEDEBUG=-all,err+all "$wine" "$svcwin\\MorvaithSvc.exe" -install 2>"$work/install.err" | tr -d '\r')
[ "$out" = "Status : SERVICE_RUNNING" ] && (($(date +%s) - start < 5)) ||
  e2e_fail "install over a running service printed: '$out' (Wine said: $(tail -n5 "$work/install.err"))"
echo PASS
