#!/bin/bash
# Scans the built bundle with Ardour's VST3 scanner (through realhost/scan.sh) and checks what the
# scanner read: the factory record, three classes with their names, permanent ids, vendor,
# sub-categories, version and SDK version as Ardour indexed them, and no crash.
#
#   scan_test.sh SCAN_SH BUNDLE.vst3 VERSION
# Exit status: 0 pass, 1 fail, 77 skipped (scanner or scan.sh not installed; in CI, CI=true,
# that fails instead). Sanitizer builds do not register this test: an uninstrumented scanner
# cannot load their module.

set -u
SCAN_SH="$1"
BUNDLE="$2"
VERSION="$3"
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner

source "$(dirname "$0")/../host/realhost_common.sh"
if [ ! -x "$SCANNER" ]; then
	realhost_missing "Ardour's VST3 scanner ($SCANNER) is not installed; scripts/setup installs it (package ardour)"
fi
if [ ! -f "$SCAN_SH" ]; then
	realhost_missing "$SCAN_SH not found (the realhost scripts live in ../shared/realhost beside the source tree)"
fi

OUT="$(bash "$SCAN_SH" "$BUNDLE" 2>&1)"
echo "$OUT"
echo "----"

FAILED=0
expect() {
	if grep -qxF -- "$1" <<<"$OUT"; then
		echo "ok: $1"
	else
		echo "MISSING: $1"
		FAILED=1
	fi
}

expect "  scanner: [Info]: FactoryInfo: 'Orrin Project' '' ''"
expect "  scanner: [Info]: Class count: 3"
expect "  scanner: [Info]: Class: 0 'Quillon' 'Audio Module Class'"
expect "  scanner: [Info]: Class: 1 'Quillon (IIR Win32)' 'Audio Module Class'"
expect "  scanner: [Info]: Class: 2 'Quillon (FIR)' 'Audio Module Class'"

# The module writes to standard error only on faults (panics, failed start-up).
if grep -q '^  other output: tessel:' <<<"$OUT"; then
	echo "UNEXPECTED: the module wrote to standard error"
	FAILED=1
fi

VERDICT="$(grep -E '^SCAN (OK|FAIL)' <<<"$OUT" | tail -n 1)"
case "$VERDICT" in
	"SCAN OK 3 class(es)")
		# The scanner indexes a class once it has created and initialised an instance of it; the
		# vendor, sub-categories and versions come from the factory's PClassInfo2/PClassInfoW.
		for class in "name='Quillon' uid=27953FA620B342428965E2A6ED56434D" \
			"name='Quillon (IIR Win32)' uid=2E98086A5DBB457BAE295E779B1C5126" \
			"name='Quillon (FIR)' uid=B1B53904F3DE40A5951B032CE191CB46"; do
			line="CLASS $class vendor='Orrin Project' category='Fx|Mastering|Stereo' version=$VERSION sdk='VST 3.7.14' audio_in=2 audio_out=2 aux_in=0 aux_out=0 midi_in=0 midi_out=0"
			if grep -qxF -- "$line" <<<"$OUT"; then echo "ok: $line"; else echo "MISSING: $line"; FAILED=1; fi
		done
		;;
	*)
		echo "UNEXPECTED VERDICT: ${VERDICT:-none}"
		FAILED=1
		;;
esac

if [ $FAILED -ne 0 ]; then echo "FAIL"; exit 1; fi
echo "PASS"
exit 0
