#!/bin/bash
# Each class of the built bundle in a real host (Ardour, through ../shared/realhost/realhost.sh):
# inserted, rendering its test signal, saved, re-opened and rendered twice more. The renders are
# checked against the quantizer with realhost_check:
#   defaults (triangular dither): every sample of out.wav on the 16-bit grid, and the three
#     renders differ (each instance seeds its own noise), so realhost.sh compares nothing;
#   'Dither Type=0': out.wav is exactly the quantizer's rule applied to in.wav, and the three
#     renders are identical (--reload-audio exact).
#
#   realhost_test.sh REALHOST_SH BUNDLE.vst3 CHECKER WORKROOT
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour or the realhost scripts not installed, or a
# sanitizer build, whose module an uninstrumented host cannot load: QUILLON_SANITIZED=1).

set -u
REALHOST_SH="$1"
BUNDLE="$2"
CHECKER="$3"
WORKROOT="$4"

source "$(dirname "$0")/realhost_skip.sh"
skip_without_realhost "$REALHOST_SH" /usr/bin/ardour7-lua /usr/bin/ardour7-export /usr/bin/sox

rm -rf "$WORKROOT"
mkdir -p "$WORKROOT"
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

# host RUN_NAME REALHOST_OPTIONS...: one realhost.sh run in its own work dir.
host() {
	local name="$1"; shift
	local dir="$WORKROOT/$name"
	if bash "$REALHOST_SH" --workdir "$dir" "$@" "$BUNDLE" > "$WORKROOT/$name.log" 2>&1; then
		grep -E '^REALHOST (OK (insert|params|export|reload|compare)|RESULT)' "$WORKROOT/$name.log"
		return 0
	fi
	cat "$WORKROOT/$name.log"
	fail "$name: realhost.sh failed (log $WORKROOT/$name.log)"
	return 1
}

check() {
	if ! "$CHECKER" "$@"; then fail "realhost_check $*"; fi
}

# classRuns EDITION CLASS: both runs of one class, with the checks; its output goes to a log of
# its own, and its exit status says whether all passed.
classRuns() {
	local edition="$1" class="$2" run="class$1" d
	FAILED=0
	echo "== $class (edition $edition)"
	if host "$run-defaults" --plugin "$class" --reload-audio none; then
		d="$WORKROOT/$run-defaults"
		check grid "$d/out.wav" 16
		check differ "$d/out.wav" "$d/out2.wav"
		check differ "$d/out.wav" "$d/out3.wav"
	fi
	if host "$run-nodither" --plugin "$class" --param 'Dither Type=0' --reload-audio exact; then
		d="$WORKROOT/$run-nodither"
		check grid "$d/out.wav" 16
		check rule "$edition" "$d/in.wav" "$d/out.wav"
	fi
	return $FAILED
}

# The three classes run side by side, each in its own sessions and Ardour processes.
PIDS=()
EDITION=0
for CLASS in "Quillon" "Quillon (IIR Win32)" "Quillon (FIR)"; do
	classRuns "$EDITION" "$CLASS" > "$WORKROOT/class$EDITION.out" 2>&1 &
	PIDS+=("$!")
	EDITION=$((EDITION + 1))
done
for i in 0 1 2; do
	wait "${PIDS[$i]}" || FAILED=1
	cat "$WORKROOT/class$i.out"
done

if [ $FAILED -ne 0 ]; then echo "FAIL"; exit 1; fi
echo "PASS"
exit 0
