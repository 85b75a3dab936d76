#!/bin/bash
# Each class of the built bundle in a real host (Ardour, through ../shared/realhost/realhost.sh):
# inserted, rendering its test signal, saved, re-opened and rendered twice more. The renders are
# checked against the quantizer with realhost_check:
#   defaults (triangular dither): every sample of out.wav on the 16-bit grid, and the three
#     renders differ (each instance seeds its own noise), so realhost.sh compares nothing;
#   'Dither Type=0': the re-opened session's renders (out2.wav, out3.wav) are exactly the
#     quantizer's rule applied to in.wav, and the live one (out.wav) is within a few levels of it.
#
#   realhost_test.sh REALHOST_SH BUNDLE.vst3 CHECKER WORKROOT
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour or the realhost scripts not installed; in CI,
# CI=true, that fails instead). Sanitizer builds do not register this test.

set -u
REALHOST_SH="$1"
BUNDLE="$2"
CHECKER="$3"
WORKROOT="$4"

source "$(dirname "$0")/realhost_common.sh"
realhost_lock
skip_without_realhost "$REALHOST_SH" /usr/bin/ardour7-lua /usr/bin/ardour7-export /usr/bin/sox

rm -rf "$WORKROOT"
mkdir -p "$WORKROOT"
# host RUN_NAME REALHOST_OPTIONS...: one realhost.sh run in its own work dir (realhost_run).
host() {
	local name="$1"; shift
	if ! realhost_run "$REALHOST_SH" "$WORKROOT/$name" "$WORKROOT/$name.log" "$@" "$BUNDLE"; then
		cat "$WORKROOT/$name.log"
		fail "$name: realhost.sh failed (log $WORKROOT/$name.log)"
		return 1
	fi
	grep -E '^(REALHOST (OK (insert|params|export|reload|compare)|RESULT))' "$WORKROOT/$name.log"
	return 0
}

check() {
	if ! "$CHECKER" "$@"; then fail "realhost_check $*"; fi
}

# classRuns EDITION CLASS: both runs of one class, with the checks (failures set FAILED).
classRuns() {
	local edition="$1" class="$2" run="class$1" d
	echo "== $class (edition $edition)"
	if host "$run-defaults" --plugin "$class" --reload-audio none; then
		d="$WORKROOT/$run-defaults"
		check grid "$d/out.wav" 16
		check differ "$d/out.wav" "$d/out2.wav"
		check differ "$d/out.wav" "$d/out3.wav"
	fi
	# The re-opened session starts from a fresh quantizer and renders exactly the rule. The live
	# render starts from whatever error memory the quantizer kept while Ardour ran it before the
	# export (the defaults' dither leaves some, and a dither type change keeps the shelf editions'
	# last error), so on a busy machine it may differ by a level or so.
	if host "$run-nodither" --plugin "$class" --param 'Dither Type=0' --reload-audio none; then
		d="$WORKROOT/$run-nodither"
		check grid "$d/out.wav" 16
		check rule "$edition" "$d/in.wav" "$d/out2.wav"
		check rule "$edition" "$d/in.wav" "$d/out3.wav"
		check near "$d/out.wav" "$d/out2.wav" 16 4
	fi
}

# The classes run one after the other: with several Ardour sessions competing for two cores,
# Ardour's disk reader falls behind and the exports come out as digital silence (the plug-in is
# then never run), which would fail the checks for reasons that are not the module's.
EDITION=0
for CLASS in "Quillon" "Quillon (IIR Win32)" "Quillon (FIR)"; do
	classRuns "$EDITION" "$CLASS"
	EDITION=$((EDITION + 1))
done

realhost_finish
