#!/bin/bash
# lv2apply (lilv-utils), a real LV2 host, renders a WAV file through each plug-in with dither
# None; quillon-render --float renders the same file through the VST3 module with the same
# settings. The two files must be equal bit for bit.
#
#   apply_test.sh BUNDLE.lv2 BUNDLE.vst3 QUILLON_RENDER CHECKER WORKDIR
# Exit status: 0 pass, 1 fail, 77 skipped (lv2apply or sox not installed; in CI, CI=true, that
# fails instead). Sanitizer builds do not register this test.

set -u
LV2_BUNDLE="$1"
VST3_BUNDLE="$2"
RENDER="$3"
CHECKER="$4"
WORK="$5"

source "$(dirname "$0")/../host/realhost_common.sh"
for tool in lv2apply sox; do
	command -v "$tool" >/dev/null || realhost_missing "$tool is not installed; scripts/setup installs it (packages lilv-utils, sox)"
done

rm -rf "$WORK"
mkdir -p "$WORK/lv2"
ln -s "$LV2_BUNDLE" "$WORK/lv2/Quillon.lv2"
export LV2_PATH="$WORK/lv2"
for rate in 44100 96000; do
	# A tone over quiet pink noise with peaks past full scale, stereo float.
	sox -n -r "$rate" -c 2 -b 32 -e floating-point "$WORK/in-$rate.wav" \
		synth 3 sine 997 synth 3 pinknoise mix gain -n -3 gain 4 || fail "sox failed"
done

# apply NAME URI CLASS RATE SYMBOL=VALUE:PARAMETER ...
apply() {
	local name="$1" uri="$2" class="$3" rate="$4" setting
	shift 4
	local lv2=() vst3=()
	for setting in "$@"; do
		local symbol="${setting%%=*}" rest="${setting#*=}"
		lv2+=(-c "$symbol" "${rest%%:*}")
		vst3+=(-s "${rest#*:}=${rest%%:*}")
	done
	echo "== $name: $uri ${lv2[*]}"
	if ! lv2apply -i "$WORK/in-$rate.wav" -o "$WORK/$name.lv2.wav" "${lv2[@]}" "$uri" 2>"$WORK/$name.log"; then
		cat "$WORK/$name.log"
		fail "$name: lv2apply failed"
		return
	fi
	grep -h '^tessel:' "$WORK/$name.log" && fail "$name: the plug-in wrote to standard error"
	if ! "$RENDER" -q -f --float -m "$VST3_BUNDLE" -c "$class" "${vst3[@]}" -o "$WORK/$name.vst3.wav" "$WORK/in-$rate.wav"; then
		fail "$name: quillon-render failed"
		return
	fi
	"$CHECKER" same "$WORK/$name.lv2.wav" "$WORK/$name.vst3.wav" || fail "$name: lv2apply's render is not quillon-render's"
}

apply shelf urn:orrinproject:quillon Quillon 44100 'dither_type=0:Dither Type'
apply shelf-10bit urn:orrinproject:quillon Quillon 44100 'dither_type=0:Dither Type' \
	'bit_depth=10:Bit Depth' 'frequency=3000:Frequency' 'limit=0:Limit'
apply win32 urn:orrinproject:quillon-iir-win32 'Quillon (IIR Win32)' 96000 'dither_type=0:Dither Type' \
	'bit_depth=20:Bit Depth' 'frequency=700:Frequency'
apply fir urn:orrinproject:quillon-fir 'Quillon (FIR)' 44100 'dither_type=0:Dither Type' \
	'noise_shaper=9:Noiseshaper Type'
apply fir-8bit urn:orrinproject:quillon-fir 'Quillon (FIR)' 96000 'dither_type=0:Dither Type' \
	'bit_depth=8:Bit Depth' 'noise_shaper=12:Noiseshaper Type'

realhost_finish
