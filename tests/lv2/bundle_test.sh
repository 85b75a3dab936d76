#!/bin/bash
# Checks the built LV2 bundle as LV2's own tools read it: lv2_validate finds no error in its
# Turtle files, lv2ls lists the three plug-ins and lv2info their names, UIs and ports; the DSP's
# shared object exports only lv2_descriptor and needs only the C and C++ runtimes (no window
# system, font, picture or crypto library), the UIs' exports only lv2ui_descriptor and needs
# only what the VST3 module needs (its X11 connection and the runtimes), both with no run path.
#
#   bundle_test.sh BUNDLE.lv2 SANITIZED
# SANITIZED is 0 or 00 for a plain build. Exit status: 0 pass, 1 fail, 77 skipped (a tool not
# installed; in CI, CI=true, that fails instead).

set -u
BUNDLE="$1"
SANITIZED="$2"

source "$(dirname "$0")/../host/realhost_common.sh"
for tool in lv2_validate sord_validate lv2ls lv2info readelf nm; do
	command -v "$tool" >/dev/null || realhost_missing "$tool is not installed; scripts/setup installs it (packages lv2-dev, sordi, lilv-utils, binutils)"
done

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
ln -s "$BUNDLE" "$WORK/Quillon.lv2"
export LV2_PATH="$WORK"

expect() {  # TEXT LINE WHAT: LINE must be one of TEXT's lines, exactly
	if grep -qxF -- "$2" <<<"$1"; then echo "ok: $3: $2"; else fail "$3: missing line: $2"; fi
}

VALIDATION="$(lv2_validate "$BUNDLE"/*.ttl 2>&1)"
echo "$VALIDATION" | grep -v '^Skipping file'
grep -q '^Found 0 errors' <<<"$VALIDATION" || fail "lv2_validate reports errors"

URIS="$(lv2ls 2>&1)"
[ "$(sort <<<"$URIS")" = "$(printf '%s\n' urn:orrinproject:quillon urn:orrinproject:quillon-fir urn:orrinproject:quillon-iir-win32)" ] ||
	fail "lv2ls lists: $URIS"

plugin() {  # URI NAME SHAPE_SYMBOL SHAPE_NAME
	local info
	info="$(lv2info "$1" 2>&1 | sed 's/[[:space:]]*$//')"
	expect "$info" "	Name:              $2" "$1"
	expect "$info" "		$1-ui" "$1"
	expect "$info" "			Class:  http://lv2plug.in/ns/extensions/ui#X11UI" "$1"
	expect "$info" "			Binary: file://$WORK/Quillon.lv2/QuillonUI.so" "$1"
	expect "$info" "	Optional Features: http://lv2plug.in/ns/lv2core#hardRTCapable" "$1"
	local i=0 symbol name
	for entry in "input_l:Input L" "input_r:Input R" "output_l:Output L" "output_r:Output R" \
		"bit_depth:Bit Depth" "limit:Limit" "dither_type:Dither Type" \
		"dither_amplitude:Dither Amplitude" "$3:$4"; do
		symbol="${entry%%:*}"
		name="${entry#*:}"
		expect "$info" "	Port $i:" "$1"
		expect "$info" "		Symbol:      $symbol" "$1"
		expect "$info" "		Name:        $name" "$1"
		i=$((i + 1))
	done
	[ "$(grep -c '^	Port [0-9]*:$' <<<"$info")" -eq 9 ] || fail "$1: not 9 ports"
}
plugin urn:orrinproject:quillon 'Quillon' frequency Frequency
plugin urn:orrinproject:quillon-iir-win32 'Quillon (IIR Win32)' frequency Frequency
plugin urn:orrinproject:quillon-fir 'Quillon (FIR)' noise_shaper 'Noiseshaper Type'

# shared_object FILE EXPORT LIBRARIES: FILE exports EXPORT alone, has no run path and needs only
# libraries that match the extended regular expression LIBRARIES (and a sanitizer's runtime).
shared_object() {
	local so="$1" exports dynamic allowed soname
	exports="$(nm -D --defined-only "$so" | awk '{ print $3 }')"
	[ "$exports" = "$2" ] && echo "ok: $(basename "$so") exports $2 only" || fail "$so exports: $exports"
	dynamic="$(readelf -d "$so")"
	grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" && fail "$so carries a run path"
	allowed="^($3"
	[ "$SANITIZED" != 0 ] && [ "$SANITIZED" != 00 ] && allowed+='|libasan\.so\.|libubsan\.so\.|libtsan\.so\.'
	allowed+=')'
	while read -r soname; do
		if grep -qE "$allowed" <<<"$soname"; then echo "ok: $(basename "$so") needs $soname"; else fail "$so needs $soname"; fi
	done < <(sed -n 's/.*(NEEDED).*Shared library: \[\(.*\)\]/\1/p' <<<"$dynamic")
}
RUNTIMES='libstdc\+\+\.so\.|libm\.so\.|libgcc_s\.so\.|libc\.so\.'
shared_object "$BUNDLE/Quillon.so" lv2_descriptor "$RUNTIMES"
# The UIs' opens FreeType and libpng when it first draws, as the VST3 module does.
shared_object "$BUNDLE/QuillonUI.so" lv2ui_descriptor "libxcb\.so\.1$|$RUNTIMES"

realhost_finish
