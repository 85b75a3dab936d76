# The real-host tests' shared skip rules, sourced by realhost_test.sh and realhost_params_test.sh.

# skip_without_realhost REALHOST_SH TOOL...: exits 77 (skipped) on a sanitizer build, whose
# module an uninstrumented Ardour cannot load, when a TOOL is not installed, or when
# REALHOST_SH is missing.
skip_without_realhost() {
	local realhost_sh="$1" tool
	shift
	if [ "${QUILLON_SANITIZED:-0}" = 1 ]; then
		echo "SKIP: sanitizer build; Ardour cannot load a sanitized module"
		exit 77
	fi
	for tool in "$@"; do
		if [ ! -x "$tool" ]; then
			echo "SKIP: $tool is not installed; scripts/setup installs it (packages ardour, sox)"
			exit 77
		fi
	done
	if [ ! -f "$realhost_sh" ]; then
		echo "SKIP: $realhost_sh not found (the realhost scripts live in ../shared/realhost beside the source tree)"
		exit 77
	fi
}
