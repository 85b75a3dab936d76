#!/bin/bash
# bench/vs-sox.sh: quillon-render against SoX's own dither on the same 60 s stereo 44.1 kHz float
# file, timed side by side in one run, alternating, several times each; prints the medians and
# their ratio (SoX's time over the tool's: above 1 means the tool is faster).
#
#   bench/vs-sox.sh [RUNS]     (default 7; BUILD_DIR selects the build, default build/)
#
# Three races: the default edition (16-bit WAV, defaults) against `sox in.wav -b 16 out.wav
# dither -s`; the FIR edition with set 10 (Sony "Super Bit Mapping") against the same; and ten
# such files, the tool's parallel mode against ten SoX runs one after the other.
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

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Pink noise with a tone over it, peaking well below full scale, in 32-bit float.
sox -n -r 44100 -c 2 -b 32 -e floating-point "$WORK/in.wav" synth 60 pinknoise synth 60 sine mix 997 gain -n -3
for i in $(seq 1 10); do
	cp "$WORK/in.wav" "$WORK/in$i.wav"
done
mkdir -p "$WORK/q" "$WORK/s"

# seconds COMMAND...: the wall-clock time of one run, in seconds.
seconds() {
	local start end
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

echo "60 s stereo 44.1 kHz float input, $RUNS alternating runs each, medians; $(nproc) cores"
race "default edition vs dither -s" quillon_default sox_one
race "FIR edition, set 10 vs dither -s" quillon_fir10 sox_one
race "ten files: parallel mode vs ten sox runs" quillon_ten sox_ten
