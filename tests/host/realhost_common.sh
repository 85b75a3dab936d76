# What the real-host tests share (sourced by each of them): the skip rules, the failure list that
# ends every run, and a realhost.sh run that copes with two failures of the host (realhost_run).
# Sanitizer builds do not register these tests: an uninstrumented Ardour cannot load their module.

# realhost_lock: with QUILLON_ARDOUR_LOCK set to a file, waits until this test holds that file's
# lock, kept until it exits. Ardour 7.3 must never run twice at once on one machine; CTest runs its
# tests one at a time, and this keeps test runs of several checkouts of one machine apart too.
realhost_lock() {
	[ -n "${QUILLON_ARDOUR_LOCK:-}" ] || return 0
	exec 9>>"$QUILLON_ARDOUR_LOCK"
	flock 9
}

# skip_without_realhost REALHOST_SH TOOL...: exits 77 (skipped) when a TOOL is not installed or
# REALHOST_SH is missing; in CI (CI=true) it exits 1 instead, so a green run means Ardour ran.
skip_without_realhost() {
	local realhost_sh="$1" tool
	shift
	for tool in "$@"; do
		if [ ! -x "$tool" ]; then
			realhost_missing "$tool is not installed; scripts/setup installs it (packages ardour, sox)"
		fi
	done
	if [ ! -f "$realhost_sh" ]; then
		realhost_missing "$realhost_sh not found (the realhost scripts live in ../shared/realhost beside the source tree)"
	fi
}

# realhost_missing REASON: skips, or fails in CI.
realhost_missing() {
	if [ "${CI:-}" = true ]; then
		echo "FAIL: $1; CI needs the real host"
		exit 1
	fi
	echo "SKIP: $1"
	exit 77
}

# fail MESSAGE: records a failed check. realhost_finish lists every one again at the end, so the
# tail of a long log says what went wrong.
FAILED=0
FAILURES=()
fail() {
	echo "FAIL: $*"
	FAILED=1
	FAILURES+=("$*")
}

# realhost_finish: exits 0 with "PASS", or 1 with the failed checks and "FAIL".
realhost_finish() {
	if [ "$FAILED" -ne 0 ]; then
		echo "== failed checks"
		printf '  %s\n' "${FAILURES[@]}"
		echo "FAIL"
		exit 1
	fi
	echo "PASS"
	exit 0
}

# realhost_run REALHOST_SH DIR LOG REALHOST_OPTIONS... BUNDLE: one realhost.sh run in DIR, its
# output in LOG; the exit status is realhost.sh's. Two failures of the host rather than the
# module are met here:
# - Ardour connects a new track to the master bus in the background; on a busy machine the
#   session is sometimes saved and exported before that happens, and every render is then digital
#   silence. Such a run (its saved session has the track unconnected) is made again, up to three
#   times in all; after the third the status is 1.
# - On a starved machine ardour7-export now and then stops after writing only the WAV header.
#   Its render of the saved session is then made once more, as realhost.sh makes it; when that
#   one succeeds the status is 0, though realhost.sh then compared nothing itself.
realhost_run() {
	local realhost_sh="$1" dir="$2" log="$3" attempt status
	shift 3
	for attempt in 1 2 3; do
		rm -rf "$dir"
		bash "$realhost_sh" --workdir "$dir" "$@" > "$log" 2>&1
		status=$?
		if [ -f "$dir/rh/rh.ardour" ] && ! grep -q 'Connection other="Master/audio_in 1"' "$dir/rh/rh.ardour"; then
			echo "Ardour left the track unconnected to the master bus (attempt $attempt); again"
			continue
		fi
		if [ $status -ne 0 ] && grep -q '^REALHOST FAIL export3:' "$log" && grep -q '^REALHOST DONE' "$dir/lua.log"; then
			realhost_export3_again "$dir" >> "$log" 2>&1
			status=$?
		fi
		return $status
	done
	echo "Ardour never connected the track to the master bus"
	return 1
}

# realhost_export3_again DIR: ardour7-export renders DIR's saved session into DIR/out3.wav again,
# with realhost.sh's private settings.
realhost_export3_again() (
	local dir="$1"
	export HOME="$dir/home" XDG_CONFIG_HOME="$dir/xdg-config" XDG_CACHE_HOME="$dir/xdg-cache" \
		XDG_DATA_HOME="$dir/xdg-data" VST3_PATH="$dir/vst3" LV2_PATH="$dir/lv2:/usr/lib/lv2"
	rm -f "$dir/out3.wav"
	timeout -k 10 300 /usr/bin/ardour7-export -b float -o "$dir/out3.wav" "$dir/rh" rh > "$dir/export-cli-again.log" 2>&1
	local status=$?
	if [ $status -eq 0 ] && [ "$(stat -c %s "$dir/out3.wav" 2>/dev/null || echo 0)" -gt 1000 ]; then
		echo "REALHOST NOTE export3 made again: $dir/out3.wav"
		return 0
	fi
	cat "$dir/export-cli-again.log"
	echo "REALHOST FAIL export3 again: ardour7-export exit status $status"
	return 1
)
