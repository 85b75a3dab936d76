#!/bin/bash
# Hosts each class of the built bundle in Ardour (through realhost/realhost.sh): the parameters
# as Ardour lists them (names, plain ranges, defaults), several of them set, the session saved
# and re-opened with every value back, and three renders (live, re-opened, ardour7-export) equal.
# Then the same with the factory program "Preset 1" selected first: Ardour lists the values the
# program set, and the re-opened session still renders bit for bit the same.
#
#   realhost_params_test.sh REALHOST_SH BUNDLE.vst3
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour, sox or realhost.sh not installed; in CI,
# CI=true, that fails instead). Sanitizer builds do not register this test.

set -u
REALHOST_SH="$1"
BUNDLE="$2"

source "$(dirname "$0")/realhost_skip.sh"
skip_without_realhost "$REALHOST_SH" /usr/bin/ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner /usr/bin/sox

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
FAILED=0

expect() {  # expect OUTPUT LINE: LINE must be one of OUTPUT's lines, exactly
	if grep -qxF -- "$2" <<<"$1"; then
		echo "ok: $2"
	else
		echo "MISSING: $2"
		FAILED=1
	fi
}

# The parameter listing line realhost.lua prints, in its own layout.
param_line() {  # TAG INDEX NAME KIND VALUE DEFAULT LOWER UPPER STEPS
	printf "REALHOST PARAM %s #%d %-24s %-13s value=%-12s default=%-12s range=[%s .. %s] steps=%s" \
		"$1" "$2" "'$3'" "in  $4" "$5" "$6" "$7" "$8" "$9" | sed 's/ *$//'
}

run_class() {  # NAME SHAPE_NAME SHAPE_KIND SHAPE_DEFAULT SHAPE_LOWER SHAPE_UPPER SHAPE_STEPS SHAPE_VALUE
	local name="$1" shape="$2" kind="$3" def="$4" lower="$5" upper="$6" steps="$7" value="$8"
	echo "== $name"
	local out
	out="$(bash "$REALHOST_SH" --workdir "$WORK/$name" --plugin "$name" \
		--param 'Bit Depth=24' --param 'Limit=0' --param 'Dither Type=0' \
		--param 'Dither Amplitude=2.5' --param "$shape=$value" "$BUNDLE" 2>&1)"
	echo "$out"
	echo "--"
	# Ardour lists the five automatable controls; the program selector is not among them.
	local initial
	initial="$(grep '^REALHOST PARAM initial ' <<<"$out" | sed 's/ *$//')"
	if [ "$(grep -c . <<<"$initial")" -ne 5 ]; then
		echo "UNEXPECTED: Ardour lists $(grep -c . <<<"$initial") parameters, not 5"
		FAILED=1
	fi
	expect "$initial" "$(param_line initial 0 'Bit Depth' int 16 16 1 32 32)"
	expect "$initial" "$(param_line initial 1 'Limit' toggle 1 1 0 1 0)"
	expect "$initial" "$(param_line initial 2 'Dither Type' int 2 2 0 4 5)"
	expect "$initial" "$(param_line initial 3 'Dither Amplitude' '' 1 1 0 4 0)"
	expect "$initial" "$(param_line initial 4 "$shape" "$kind" "$def" "$def" "$lower" "$upper" "$steps")"

	# Every value set is back after the session was saved and re-opened.
	local reloaded
	reloaded="$(grep '^REALHOST PARAM reloaded ' <<<"$out" | sed 's/ *$//')"
	expect "$reloaded" "$(param_line reloaded 0 'Bit Depth' int 24 16 1 32 32)"
	expect "$reloaded" "$(param_line reloaded 1 'Limit' toggle 0 1 0 1 0)"
	expect "$reloaded" "$(param_line reloaded 2 'Dither Type' int 0 2 0 4 5)"
	expect "$reloaded" "$(param_line reloaded 3 'Dither Amplitude' '' 2.5 1 0 4 0)"
	expect "$reloaded" "$(param_line reloaded 4 "$shape" "$kind" "$value" "$def" "$lower" "$upper" "$steps")"

	# Without dither noise the output is deterministic, so the three renders are equal.
	expect "$out" "REALHOST OK compare out2.wav (from the saved session) = out.wav (exact)"
	expect "$out" "REALHOST OK compare out3.wav (from the saved session) = out.wav (exact)"
	expect "$out" "REALHOST RESULT PASS"

	no_stderr "$WORK/$name"
}

no_stderr() {  # WORKDIR: the module writes to standard error only on faults
	if grep -h '^tessel:' "$1"/*.log; then
		echo "UNEXPECTED: the module wrote to standard error"
		FAILED=1
	fi
}

# "Preset 1" starts as an empty slot: every control at its minimum. Ardour learns those values
# only from the process call's output changes, and on re-opening it sends every value it holds
# back; with stale values there, the re-opened session would sound different.
run_preset() {  # NAME SHAPE_NAME SHAPE_KIND SHAPE_DEFAULT SHAPE_LOWER SHAPE_UPPER SHAPE_STEPS
	local name="$1" shape="$2" kind="$3" def="$4" lower="$5" upper="$6" steps="$7"
	echo "== $name with 'Preset 1'"
	local out
	out="$(bash "$REALHOST_SH" --workdir "$WORK/$name-preset" --plugin "$name" \
		--preset 'Preset 1' --param 'Bit Depth=8' "$BUNDLE" 2>&1)"
	echo "$out"
	echo "--"
	local after
	after="$(grep '^REALHOST PARAM after-preset ' <<<"$out" | sed 's/ *$//')"
	expect "$after" "$(param_line after-preset 0 'Bit Depth' int 1 16 1 32 32)"
	expect "$after" "$(param_line after-preset 1 'Limit' toggle 0 1 0 1 0)"
	expect "$after" "$(param_line after-preset 2 'Dither Type' int 0 2 0 4 5)"
	expect "$after" "$(param_line after-preset 3 'Dither Amplitude' '' 0 1 0 4 0)"
	expect "$after" "$(param_line after-preset 4 "$shape" "$kind" "$lower" "$def" "$lower" "$upper" "$steps")"
	local reloaded
	reloaded="$(grep '^REALHOST PARAM reloaded ' <<<"$out" | sed 's/ *$//')"
	expect "$reloaded" "$(param_line reloaded 0 'Bit Depth' int 8 16 1 32 32)"
	expect "$reloaded" "$(param_line reloaded 4 "$shape" "$kind" "$lower" "$def" "$lower" "$upper" "$steps")"
	expect "$out" "REALHOST OK compare out2.wav (from the saved session) = out.wav (exact)"
	expect "$out" "REALHOST OK compare out3.wav (from the saved session) = out.wav (exact)"
	expect "$out" "REALHOST RESULT PASS"
	no_stderr "$WORK/$name-preset"
}

run_class 'Quillon' 'Frequency' '' 14000 200 20000 0 1000
run_class 'Quillon (IIR Win32)' 'Frequency' '' 14000 200 20000 0 500
run_class 'Quillon (FIR)' 'Noiseshaper Type' int 0 0 15 16 7
run_preset 'Quillon' 'Frequency' '' 14000 200 20000 0
run_preset 'Quillon (IIR Win32)' 'Frequency' '' 14000 200 20000 0
run_preset 'Quillon (FIR)' 'Noiseshaper Type' int 0 0 15 16

if [ $FAILED -ne 0 ]; then echo "FAIL"; exit 1; fi
echo "PASS"
exit 0
