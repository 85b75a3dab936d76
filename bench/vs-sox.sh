#!/bin/bash
# bench/vs-sox.sh: quillon-render against SoX's own dither on the same 60 s stereo 44.1 kHz float
# file, timed side by side in one run, alternating, several times each; prints the medians and
# their ratio (SoX's time over the tool's: above 1 means the tool is faster).
#
#   bench/vs-sox.sh [RUNS]     (default 7; BUILD_DIR selects the build, default build/)
#
# Three races: the default edition (16-bit WAV, defaults) against `sox in.wav -b 16 out.wav
# dither -s`; the FIR edition with set 10 (Sony "Super Bit Mapping") against the same; and ten
# such files, the tool's parallel mode against ten SoX runs one after the other. Then the
# scaling: N files with -j N on N cores (taskset), for N = 1, 2, 4 and 8, as N times one file's
# throughput (one file alone, on the whole machine), beside the target of 0.7 x N. Each scaling
# run writes new files into an emptied folder, so the file system's replacing of old outputs
# (ext4 flushes a file renamed over another) is not counted. TMPDIR chooses where the files go.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$(pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
RUNS="${1:-7}"
TOOL="$BUILD/tools/quillon-render/quillon-render"
MODULE="$BUILD/Quillon.vst3"

for need in "$TOOL" "$MODULE"; do
	if [ ! -e "$need" ]; then
		echo "vs-sox: $need is missing; build first (cmake --build $BUILD)" >&2
		exit 1
	fi
done
if ! command -v sox > /dev/null; then
	echo "vs-sox: sox is not installed (scripts/setup installs it)" >&2
	exit 1
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vs-sox.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Pink noise with a tone over it, peaking well below full scale, in 32-bit float.
sox -n -r 44100 -c 2 -b 32 -e floating-point "$WORK/in.wav" synth 60 pinknoise synth 60 sine mix 997 gain -n -3
for i in $(seq 1 10); do
	cp "$WORK/in.wav" "$WORK/in$i.wav"
done
mkdir -p "$WORK/q" "$WORK/s"

# seconds COMMAND...: the wall-clock time of one run, in seconds. The inputs are read once first,
# untimed: some machines drop cold pages from the cache between runs, and the disk is not what
# is measured.
seconds() {
	local start end
	cat "$WORK"/in*.wav > /dev/null
	start=$(date +%s%N)
	"$@" > /dev/null 2>&1
	end=$(date +%s%N)
	awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", (b - a) / 1e9 }'
}

median() {
	sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

quillon_default() { "$TOOL" -q -m "$MODULE" -f "$WORK/in.wav" -o "$WORK/q.wav"; }
quillon_fir10() {
	"$TOOL" -q -m "$MODULE" -c "Quillon (FIR)" -s "Noiseshaper Type=10" -f "$WORK/in.wav" -o "$WORK/q.wav"
}
quillon_ten() { "$TOOL" -q -m "$MODULE" -f -d "$WORK/q" "$WORK"/in{1,2,3,4,5,6,7,8,9,10}.wav; }
sox_one() { sox "$WORK/in.wav" -b 16 "$WORK/s.wav" dither -s; }
sox_ten() {
	for i in $(seq 1 10); do
		sox "$WORK/in$i.wav" -b 16 "$WORK/s/in$i.wav" dither -s
	done
}

# race LABEL QUILLON_FN SOX_FN
race() {
	local label="$1" ours="$2" theirs="$3" q=() s=()
	"$ours" && "$theirs"  # warm the caches once, untimed
	for _ in $(seq 1 "$RUNS"); do
		q+=("$(seconds "$ours")")
		s+=("$(seconds "$theirs")")
	done
	local mq ms
	mq=$(printf '%s\n' "${q[@]}" | median)
	ms=$(printf '%s\n' "${s[@]}" | median)
	printf '%-44s quillon-render %7.3f s   sox %7.3f s   ratio %5.2fx\n' "$label" "$mq" "$ms" \
		"$(awk -v a="$ms" -v b="$mq" 'BEGIN { printf "%.4f", a / b }')"
}

# fresh_seconds CORES FILES...: one render of the files into an emptied folder, -j the number
# of files, on the given cores; the emptying is not timed.
fresh_seconds() {
	local cores="$1"
	shift
	rm -rf "$WORK/j"
	mkdir "$WORK/j"
	seconds taskset -c "$cores" "$TOOL" -q -m "$MODULE" -j "$#" -d "$WORK/j" "$@"
}

# scaling: N files on N cores for N = 1, 2, 4, 8 against one file alone.
scaling() {
	local t1=() one
	for _ in $(seq 1 "$RUNS"); do
		rm -f "$WORK/one.wav"
		t1+=("$(seconds "$TOOL" -q -m "$MODULE" "$WORK/in1.wav" -o "$WORK/one.wav")")
	done
	one=$(printf '%s\n' "${t1[@]}" | median)
	printf 'scaling: one file alone %.3f s; N files with -j N on N cores (target 0.7 x N)\n' "$one"
	local n cores files t
	for n in 1 2 4 8; do
		if [ "$n" -gt "$(nproc)" ]; then
			printf '  %d files on %d cores: skipped, the machine has %d cores\n' "$n" "$n" "$(nproc)"
			continue
		fi
		cores="0-$((n - 1))"
		files=()
		for i in $(seq 1 "$n"); do files+=("$WORK/in$i.wav"); done
		t=()
		for _ in $(seq 1 "$RUNS"); do t+=("$(fresh_seconds "$cores" "${files[@]}")"); done
		local tn
		tn=$(printf '%s\n' "${t[@]}" | median)
		awk -v n="$n" -v one="$one" -v tn="$tn" 'BEGIN {
			x = n * one / tn
			printf "  %d files on %d cores: %7.3f s   %5.2fx one file   target %4.1fx   %s\n",
				n, n, tn, x, 0.7 * n, (x >= 0.7 * n ? "met" : "below")
		}'
	done
}

echo "60 s stereo 44.1 kHz float input, $RUNS alternating runs each, medians; $(nproc) cores"
race "default edition vs dither -s" quillon_default sox_one
race "FIR edition, set 10 vs dither -s" quillon_fir10 sox_one
race "ten files: parallel mode vs ten sox runs" quillon_ten sox_ten
scaling
