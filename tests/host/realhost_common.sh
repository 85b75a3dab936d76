# What the real-host tests share (sourced by each of them): the skip rules, the failure list that
# ends every run, and a realhost.sh run that is repeated when Ardour left its track unconnected.
# Sanitizer builds do not register these tests: an uninstrumented Ardour cannot load their module.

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
# output in LOG; the exit status is realhost.sh's. Ardour connects a new track to the master bus
# in the background; on a busy machine the session is sometimes saved and exported before that
# happens, and every render is then digital silence. Such a run (its saved session has the track
# unconnected) says nothing about the module and is made again, up to three times in all; after
# the third such run the status is 1.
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
		return $status
	done
	echo "Ardour never connected the track to the master bus"
	return 1
}
