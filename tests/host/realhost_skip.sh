# The real-host tests' shared skip rules, sourced by realhost_test.sh and realhost_params_test.sh.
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
