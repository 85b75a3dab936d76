#!/bin/bash
# Hosts each class of the built bundle in Ardour (through realhost/realhost.sh): the parameters
# as Ardour lists them (names, plain ranges, defaults), several of them set, the session saved
# and re-opened with every value back. Then the same with the factory program "Preset 1"
# selected first: Ardour lists the values the program set.
#
# The renders are checked against quillon-render, which runs the same module offline from a
# fresh instance with the same settings: the re-opened session's renders (out2.wav from Ardour,
# out3.wav from ardour7-export) must equal it bit for bit, so every setting came back and nothing
# stale reached the processor. The live render (out.wav) starts from whatever error memory the
# quantizer kept while Ardour ran it with the earlier settings (a dither type change keeps the
# shelf editions' last error), so it must lie on the bit depth's grid and within a few levels of
# the reference, but need not equal it.
#
#   realhost_params_test.sh REALHOST_SH BUNDLE.vst3 CHECKER RENDER WORKROOT
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour, sox or realhost.sh not installed; in CI,
# CI=true, that fails instead). Sanitizer builds do not register this test.

set -u
REALHOST_SH="$1"
BUNDLE="$2"
CHECKER="$3"
RENDER="$4"
WORK="$5"

source "$(dirname "$0")/realhost_common.sh"
realhost_lock
skip_without_realhost "$REALHOST_SH" /usr/bin/ardour7-lua /usr/lib/ardour7/ardour-vst3-scanner /usr/bin/sox

rm -rf "$WORK"
mkdir -p "$WORK"

expect() {  # expect OUTPUT LINE RUN: LINE must be one of OUTPUT's lines, exactly
	if grep -qxF -- "$2" <<<"$1"; then
		echo "ok: $2"
	else
		fail "$3: missing line: $2"
	fi
}
# The parameter listing line realhost.lua prints, in its own layout.
param_line() {  # TAG INDEX NAME KIND VALUE DEFAULT LOWER UPPER STEPS
	printf "REALHOST PARAM %s #%d %-24s %-13s value=%-12s default=%-12s range=[%s .. %s] steps=%s" \
		"$1" "$2" "'$3'" "in  $4" "$5" "$6" "$7" "$8" "$9" | sed 's/ *$//'
}

# host RUN NAME BITS PROGRAM SETTING...: one realhost.sh run of class NAME in $WORK/RUN with the
# factory program PROGRAM (none when empty) loaded first and then each SETTING (NAME=VALUE), its
# output printed; then its renders checked against quillon-render's with the same program and
# settings on the same input (BITS: the bit depth set). Sets the global OUT to the output.
host() {
	local run="$1" name="$2" bits="$3" program="$4" dir="$WORK/$1" setting
	shift 4
	local opts=() render=()
	if [ -n "$program" ]; then
		opts+=(--preset "$program")
		render+=(-p "$program")
	fi
	for setting in "$@"; do
		opts+=(--param "$setting")
		render+=(-s "$setting")
	done
	realhost_run "$REALHOST_SH" "$dir" "$dir.log" --plugin "$name" --reload-audio none \
		"${opts[@]}" "$BUNDLE"
	local status=$?
	OUT="$(cat "$dir.log")"
	echo "$OUT"
	echo "--"
	[ $status -eq 0 ] || fail "$run: realhost.sh failed (log $dir.log)"
	no_stderr "$dir" "$run"
	[ -f "$dir/out3.wav" ] || return 0
	if ! "$RENDER" -q -f --float -m "$BUNDLE" -c "$name" "${render[@]}" -o "$dir/reference.wav" "$dir/in.wav"; then
		fail "$run: quillon-render failed"
		return 0
	fi
	check "$run: out2.wav" same "$dir/out2.wav" "$dir/reference.wav"
	check "$run: out3.wav" same "$dir/out3.wav" "$dir/reference.wav"
	check "$run: out.wav" grid "$dir/out.wav" "$bits"
	check "$run: out.wav" near "$dir/out.wav" "$dir/reference.wav" "$bits" 4
}

check() {  # WHAT CHECKER_ARGS...
	local what="$1"
	shift
	"$CHECKER" "$@" || fail "$what: realhost_check $1 failed"
}

no_stderr() {  # WORKDIR RUN: the module writes to standard error only on faults
	if grep -h '^tessel:' "$1"/*.log; then
		fail "$2: the module wrote to standard error"
	fi
}

run_class() {  # NAME SHAPE_NAME SHAPE_KIND SHAPE_DEFAULT SHAPE_LOWER SHAPE_UPPER SHAPE_STEPS SHAPE_VALUE
	local name="$1" shape="$2" kind="$3" def="$4" lower="$5" upper="$6" steps="$7" value="$8"
	echo "== $name"
	host "$name" "$name" 24 '' \
		'Bit Depth=24' 'Limit=0' 'Dither Type=0' 'Dither Amplitude=2.5' "$shape=$value"
	# Ardour lists the five automatable controls; the program selector is not among them.
	local initial
	initial="$(grep '^REALHOST PARAM initial ' <<<"$OUT" | sed 's/ *$//')"
	if [ "$(grep -c . <<<"$initial")" -ne 5 ]; then
		fail "$name: Ardour lists $(grep -c . <<<"$initial") parameters, not 5"
	fi
	expect "$initial" "$(param_line initial 0 'Bit Depth' int 16 16 1 32 32)" "$name"
	expect "$initial" "$(param_line initial 1 'Limit' toggle 1 1 0 1 0)" "$name"
	expect "$initial" "$(param_line initial 2 'Dither Type' int 2 2 0 4 5)" "$name"
	expect "$initial" "$(param_line initial 3 'Dither Amplitude' '' 1 1 0 4 0)" "$name"
	expect "$initial" "$(param_line initial 4 "$shape" "$kind" "$def" "$def" "$lower" "$upper" "$steps")" "$name"

	# Every value set is back after the session was saved and re-opened.
	local reloaded
	reloaded="$(grep '^REALHOST PARAM reloaded ' <<<"$OUT" | sed 's/ *$//')"
	expect "$reloaded" "$(param_line reloaded 0 'Bit Depth' int 24 16 1 32 32)" "$name"
	expect "$reloaded" "$(param_line reloaded 1 'Limit' toggle 0 1 0 1 0)" "$name"
	expect "$reloaded" "$(param_line reloaded 2 'Dither Type' int 0 2 0 4 5)" "$name"
	expect "$reloaded" "$(param_line reloaded 3 'Dither Amplitude' '' 2.5 1 0 4 0)" "$name"
	expect "$reloaded" "$(param_line reloaded 4 "$shape" "$kind" "$value" "$def" "$lower" "$upper" "$steps")" "$name"
}

# "Preset 1" starts as an empty slot: every control at its minimum. Ardour learns those values
# only from the process call's output changes, and on re-opening it sends every value it holds
# back; with stale values there, the re-opened session would sound different from the program.
run_preset() {  # NAME SHAPE_NAME SHAPE_KIND SHAPE_DEFAULT SHAPE_LOWER SHAPE_UPPER SHAPE_STEPS
	local name="$1" shape="$2" kind="$3" def="$4" lower="$5" upper="$6" steps="$7" run="$1 with 'Preset 1'"
	echo "== $run"
	host "$name-preset" "$name" 8 'Preset 1' 'Bit Depth=8'
	local after
	after="$(grep '^REALHOST PARAM after-preset ' <<<"$OUT" | sed 's/ *$//')"
	expect "$after" "$(param_line after-preset 0 'Bit Depth' int 1 16 1 32 32)" "$run"
	expect "$after" "$(param_line after-preset 1 'Limit' toggle 0 1 0 1 0)" "$run"
	expect "$after" "$(param_line after-preset 2 'Dither Type' int 0 2 0 4 5)" "$run"
	expect "$after" "$(param_line after-preset 3 'Dither Amplitude' '' 0 1 0 4 0)" "$run"
	expect "$after" "$(param_line after-preset 4 "$shape" "$kind" "$lower" "$def" "$lower" "$upper" "$steps")" "$run"
	local reloaded
	reloaded="$(grep '^REALHOST PARAM reloaded ' <<<"$OUT" | sed 's/ *$//')"
	expect "$reloaded" "$(param_line reloaded 0 'Bit Depth' int 8 16 1 32 32)" "$run"
	expect "$reloaded" "$(param_line reloaded 4 "$shape" "$kind" "$lower" "$def" "$lower" "$upper" "$steps")" "$run"
}

run_class 'Quillon' 'Frequency' '' 14000 200 20000 0 1000
run_class 'Quillon (IIR Win32)' 'Frequency' '' 14000 200 20000 0 500
run_class 'Quillon (FIR)' 'Noiseshaper Type' int 0 0 15 16 7
run_preset 'Quillon' 'Frequency' '' 14000 200 20000 0
run_preset 'Quillon (IIR Win32)' 'Frequency' '' 14000 200 20000 0
run_preset 'Quillon (FIR)' 'Noiseshaper Type' int 0 0 15 16

realhost_finish
