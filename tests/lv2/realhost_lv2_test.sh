#!/bin/bash
# Each LV2 plug-in of the built bundle in Ardour (through ../shared/realhost/realhost.sh, which
# finds the bundle through LV2_PATH): the bit depth and dither None set, rendered, saved,
# re-opened and rendered twice more (Ardour itself and ardour7-export), with the values Ardour's
# own controls saved checked against the plug-in's (--check-saved).
#
# All three renders must be equal bit for bit (realhost.sh --reload-audio exact: every value came
# back), and equal to quillon-render's offline render of the same settings through the VST3
# module: the LV2 path sounds as the VST3 one. The live render is exact too, because Ardour
# deactivates and re-activates its LV2 plug-ins before an export and activation starts the
# quantizer from a fresh history.
#
#   realhost_lv2_test.sh REALHOST_SH BUNDLE.lv2 CHECKER RENDER BUNDLE.vst3 WORKROOT
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour, sox, lilv-utils or realhost.sh not installed;
# in CI, CI=true, that fails instead). Sanitizer builds do not register this test.

set -u
REALHOST_SH="$1"
BUNDLE="$2"
CHECKER="$3"
RENDER="$4"
VST3_BUNDLE="$5"
WORK="$6"

source "$(dirname "$0")/../host/realhost_common.sh"
realhost_lock
skip_without_realhost "$REALHOST_SH" /usr/bin/ardour7-lua /usr/bin/ardour7-export /usr/bin/sox /usr/bin/lv2info

rm -rf "$WORK"
mkdir -p "$WORK"

check() {  # WHAT CHECKER_ARGS...
	local what="$1"
	shift
	"$CHECKER" "$@" || fail "$what: realhost_check $1 failed"
}

# plugin RUN URI CLASS BITS SETTING...: one realhost.sh run, its renders checked.
plugin() {
	local run="$1" uri="$2" class="$3" bits="$4" dir="$WORK/$1" setting
	shift 4
	local opts=() render=()
	for setting in "Bit Depth=$bits" 'Dither Type=0' "$@"; do
		opts+=(--param "$setting")
		render+=(-s "$setting")
	done
	echo "== $run: $uri"
	realhost_run "$REALHOST_SH" "$dir" "$dir.log" --plugin "$uri" --reload-audio exact --check-saved \
		"${opts[@]}" "$BUNDLE"
	local status=$?
	grep -E '^(LV2 |REALHOST (OK|FAIL|SAVED|PARAM|NOTE|RESULT))' "$dir.log"
	[ $status -eq 0 ] || fail "$run: realhost.sh failed (log $dir.log)"
	grep -qF "LV2 uri=$uri name='$class'" "$dir.log" || fail "$run: lv2info does not list $uri as '$class'"
	[ "$(grep -c '^REALHOST SAVED .* plugin=' "$dir.log")" -eq 5 ] || fail "$run: Ardour did not save five controls"
	if grep -h '^tessel:' "$dir"/*.log; then fail "$run: the plug-in wrote to standard error"; fi
	[ -f "$dir/out3.wav" ] || return 0
	if ! "$RENDER" -q -f --float -m "$VST3_BUNDLE" -c "$class" "${render[@]}" -o "$dir/reference.wav" "$dir/in.wav"; then
		fail "$run: quillon-render failed"
		return 0
	fi
	check "$run: out.wav" same "$dir/out.wav" "$dir/reference.wav"
	check "$run: out2.wav" same "$dir/out2.wav" "$dir/reference.wav"
	check "$run: out3.wav" same "$dir/out3.wav" "$dir/reference.wav"
}

# One Ardour run per plug-in, one after the other (two Ardour sessions at once starve each other).
plugin shelf urn:orrinproject:quillon 'Quillon' 20 'Frequency=5000'
plugin win32 urn:orrinproject:quillon-iir-win32 'Quillon (IIR Win32)' 18 'Limit=0'
plugin fir urn:orrinproject:quillon-fir 'Quillon (FIR)' 12 'Noiseshaper Type=9'

realhost_finish
