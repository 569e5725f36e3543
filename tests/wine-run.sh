#!/usr/bin/env bash
# Runs one Windows binary under Wine in a fresh prefix of its own (a copy of
# the template of the build tree's KES_WINE_ROOT), with the loader of the
# build under test (KES_ARCH or KES_WINE), and removes the prefix afterwards.
# With KES_NEED_DISPLAY=1 it runs on an Xvfb display of its own.
set -u
exe=$1; shift
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/wine-session.sh"
trap 'kes_prefix_end; kes_display_end' EXIT
[ "${KES_NEED_DISPLAY:-}" = 1 ] && kes_display
kes_prefix "${KES_WINE_ROOT:-$(cd "$(dirname "$exe")" && pwd)/wine}" run
"$wine" "$exe" "$@"
