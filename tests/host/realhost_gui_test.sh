#!/bin/bash
# Each class's editor inside Ardour's GUI (through ../shared/realhost/gui-editor.sh, on its own
# Xvfb), driven as a user drives it, and what Ardour saved afterwards; given the LV2 bundle, each
# LV2 plug-in's UI the same way. The cases are a table run in a few Ardour runs per class (each
# run costs 15-20 s): cases that touch different parameters share a run. After every run:
#   - each case's --expect NAME=VALUE must be what Ardour saved (gui-editor.sh checks it);
#   - every parameter no case of the run names must still hold its value from before the editor
#     opened: the defaults (Frequency 14000, not a grid position near it) or the session's
#     program. Opening the editor and acting on one control changes nothing else. Ardour keeps
#     its copy of the values in single precision and reads it back when it re-opens a session, so
#     a value may come back as 13999.9990234375: within a millionth counts as unchanged;
#   - Ardour's own controls (what its mixer, generic editor and automation lanes show) must equal
#     the plug-in's own values as Ardour saved them beside them (the check realhost.sh
#     --check-saved makes of its headless sessions);
#   - with --picture panel, the screenshot taken before acting shows the panel as the painter
#     draws it (a few pixels of the face, the field and the dial, checked by realhost_gui_check),
#     and the face wherever the window Ardour sized reaches beyond the panel. Another check of the
#     pictures is one more --picture case in gui_run.
# One more run per class is headless: realhost.sh --preset 'Preset 2' --check-saved, no editor.
# The LV2 plug-ins have no programs: one run each (the panel, a typed depth, the upper spin
# button and the limit switch).
# The screenshots stay in each run's work dir (gui-editor.png before acting, gui-acted.png after).
#
#   realhost_gui_test.sh GUI_EDITOR_SH REALHOST_SH BUNDLE.vst3|BUNDLE.lv2 CHECKER WORKROOT
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour, Xvfb or the X tools not installed; in CI,
# CI=true, that fails instead). Sanitizer builds do not register this test.

set -u
GUI="$1"
REALHOST_SH="$2"
BUNDLE="$3"
CHECKER="$4"
WORKROOT="$5"

source "$(dirname "$0")/realhost_common.sh"
realhost_lock
skip_without_realhost "$GUI" /usr/bin/ardour /usr/bin/ardour7-lua /usr/bin/sox /usr/bin/Xvfb \
	/usr/bin/xdotool /usr/bin/xwd /usr/bin/xwininfo /usr/bin/convert
skip_without_realhost "$REALHOST_SH"

rm -rf "$WORKROOT"
mkdir -p "$WORKROOT"

# Positions in the view's logical pixels (scale 1) and in Ardour's plug-in window.
SPIN_UP=click:138,9
LIMIT=click:200,12
FIELD=click:115,15
DITHER_TO_GAUSS=drag:120,42,40,62  # the menu opens below the list; "Gauss" is its fourth item
PRESETS=hostclick:140,17  # Ardour's preset list above the view
PRESET2=hostclick:150,74  # "Preset 2" in the list's menu

# The panel's position in the editor window's screenshot and the size of our window, from the
# window tree gui-editor.sh saved: prints "X Y WIDTH HEIGHT", or nothing when the tree holds no
# Quillon window.
panel_position() {  # WORKDIR
	local tree="$1/editor-tree.txt" line abs size first rel fabs
	line="$(grep -E '^ +0x[0-9a-f]+ "Quillon Editor": ' "$tree" 2>/dev/null | head -n 1)"
	[ -n "$line" ] || return 0
	abs="$(grep -Eo '\+-?[0-9]+\+-?[0-9]+ *$' <<<"$line" | tr -d ' ')"
	size="$(grep -Eo '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<<"$line" | head -n 1 | cut -d+ -f1)"
	# The screenshot is of the editor window: subtract its position, from a child's absolute and
	# relative positions.
	first="$(grep -E '^     0x[0-9a-f]+ ' "$tree" | head -n 1)"
	rel="$(grep -Eo '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<<"$first" | head -n 1)"
	fabs="$(grep -Eo '\+-?[0-9]+\+-?[0-9]+ *$' <<<"$first" | tr -d ' ')"
	echo "$(($(cut -d+ -f2 <<<"$abs") - ($(cut -d+ -f2 <<<"$fabs") - $(cut -d+ -f2 <<<"$rel")))) \
$(($(cut -d+ -f3 <<<"$abs") - ($(cut -d+ -f3 <<<"$fabs") - $(cut -d+ -f3 <<<"$rel")))) \
${size%x*} ${size#*x}"
}

# Ardour's controls against the plug-in's values in a saved session: one "NAME control=C
# plugin=P" line each; exit status 1 when any pair differs. A VST3 plug-in's values are its
# parameters by id, an LV2 plug-in's its control ports by symbol.
check_saved() {  # SESSION_FILE
	awk '
		/<Processor .*type="(vst3|lv2)"/ { p = 1; lv2 = $0 ~ /type="lv2"/ }
		p && /<\/Processor>/ { p = 0 }
		p && /<Port id=/ { match($0, /id="[^"]*"/); id = substr($0, RSTART + 4, RLENGTH - 5)
			match($0, /value="[^"]*"/); port[id] = substr($0, RSTART + 7, RLENGTH - 8) }
		p && /<Port symbol=/ { match($0, /symbol="[^"]*"/); id = substr($0, RSTART + 8, RLENGTH - 9)
			match($0, /value="[^"]*"/); port[id] = substr($0, RSTART + 7, RLENGTH - 8) }
		p && /<Controllable .*parameter=/ { match($0, /name="[^"]*"/); n = substr($0, RSTART + 6, RLENGTH - 7)
			match($0, /value="[^"]*"/); v = substr($0, RSTART + 7, RLENGTH - 8)
			if (lv2) { match($0, /symbol="[^"]*"/); id = substr($0, RSTART + 8, RLENGTH - 9) }
			else { match($0, /parameter="[^"]*"/); id = substr($0, RSTART + 11, RLENGTH - 12) }
			names[id] = n; ctl[id] = v }
		END {
			bad = 0
			for (id in ctl) {
				if (!(id in port)) { print names[id] " control=" ctl[id] " plugin=?"; bad = 1; continue }
				d = ctl[id] - port[id]; if (d < 0) d = -d
				m = port[id] < 0 ? -port[id] : port[id]; if (m < 1) m = 1
				print names[id] " control=" ctl[id] " plugin=" port[id] (d <= 1e-5 * m ? "" : "  DIFFERS")
				if (d > 1e-5 * m) bad = 1
			}
			exit bad
		}' "$1"
}

# gui_run CLASS EDITION RUN BASELINE [--picture WHAT] [--preset LABEL] [--act STEP | --expect N=V]...
# One Ardour GUI run of the class's editor with the table's steps; BASELINE names the array of
# NAME=VALUE lines the parameters hold before the editor opens.
gui_run() {
	local class="$1" edition="$2" run="$3" baseline="$4"
	shift 4
	local -n before="$baseline"
	local work="$WORKROOT/$run" args=() expects=() pictures=()
	while [ $# -gt 0 ]; do
		case "$1" in
			--picture) pictures+=("$2"); shift 2 ;;
			--expect) expects+=("$2"); args+=("$1" "$2"); shift 2 ;;
			*) args+=("$1" "$2"); shift 2 ;;
		esac
	done
	echo "== $class: $run"
	local attempt
	for attempt in 1 2; do
		rm -rf "$work"
		bash "$GUI" --plugin "$class" --workdir "$work" "${args[@]}" "$BUNDLE" > "$work.log" 2>&1
		# realhost.sh making the session is the host's part; a run that failed there is made
		# once more.
		grep -q '^GUI FAIL session:' "$work.log" && [ "$attempt" -eq 1 ] || break
		echo "NOTE: $run: making the session failed; once more"
	done
	grep -vE '^GUI   tree' "$work.log" | sed 's/^/  /'
	if ! grep -qx 'GUI RESULT PASS' "$work.log"; then
		fail "$class: $run: gui-editor.sh failed (log $work.log)"
		return
	fi
	local picture x y width height
	read -r x y width height < <(panel_position "$work")
	for picture in ${pictures[@]+"${pictures[@]}"}; do
		if [ -z "${height:-}" ]; then
			fail "$class: $run: Ardour's plug-in window holds no Quillon Editor window"
			continue
		fi
		case "$picture" in
			panel)  # before acting: the panel at its place, the face beside it
				"$CHECKER" "$work/gui-editor.png" "$x" "$y" "$edition" "$width" "$height" | sed 's/^/  /'
				[ "${PIPESTATUS[0]}" -eq 0 ] || fail "$class: $run: the screenshot does not show the panel"
				;;
			*) fail "$class: $run: no picture check '$picture'" ;;
		esac
	done
	local saved="$work/saved-params.txt" line name now
	for line in "${before[@]}"; do
		name="${line%%=*}"
		printf '%s\n' "${expects[@]}" | grep -q "^$name=" && continue
		now="$(grep -F "$name=" "$saved" | head -n 1)"
		if awk -v a="${now#*=}" -v b="${line#*=}" 'BEGIN { d = a - b; if (d < 0) d = -d
				m = b < 0 ? -b : b; exit !(a != "" && d <= 1e-6 * (m > 1 ? m : 1)) }'; then
			echo "ok: $class: $run: untouched $now (was $line)"
		else
			fail "$class: $run: $name changed without an edit: ${now:-nothing saved}, was $line"
		fi
	done
	if check_saved "$work/rh/rh.ardour" | sed 's/^/  saved /'; [ "${PIPESTATUS[0]}" -eq 0 ]; then
		echo "ok: $class: $run: Ardour's controls hold the plug-in's values"
	else
		fail "$class: $run: Ardour's controls and the plug-in's values differ"
	fi
}

# headless_run CLASS RUN EXPECTED: realhost.sh with "Preset 2" and --check-saved, no editor.
headless_run() {
	local class="$1" run="$2" expected="$3" e
	local -n values="$expected"
	local args=(--plugin "$class" --preset 'Preset 2' --check-saved --reload-audio none)
	for e in "${values[@]}"; do args+=(--expect-saved "$e"); done
	echo "== $class: $run"
	realhost_run "$REALHOST_SH" "$WORKROOT/$run" "$WORKROOT/$run.log" "${args[@]}" "$BUNDLE"
	local status=$?
	grep -E '^REALHOST (SAVED|OK saved|FAIL|NOTE|RESULT)' "$WORKROOT/$run.log" | sed 's/^/  /'
	[ $status -eq 0 ] || fail "$class: $run: realhost.sh failed (log $WORKROOT/$run.log)"
}

# The table. Each case is one line of --act steps and the --expect values they leave; a run holds
# cases that touch different parameters.
run_class() {  # CLASS EDITION TAG SHAPE_NAME SHAPE_DEFAULT SHAPE_EMPTY
	local class="$1" edition="$2" tag="$3" shape="$4"
	local defaults=("Bit Depth=16" "Limit=1" "Dither Type=2" "Dither Amplitude=1" "$shape=$5")
	local empty=("Bit Depth=1" "Limit=0" "Dither Type=0" "Dither Amplitude=0" "$shape=$6")
	local steps=() e

	# The panel as drawn, the limit switch and the bit-depth field.
	steps=(--picture panel)
	steps+=(--act "$LIMIT" --expect 'Limit=0')
	steps+=(--act "$FIELD" --act key:End --act key:BackSpace --act key:BackSpace --act type:24
		--act key:Return --expect 'Bit Depth=24')
	# Text that is not a depth ("abc", which the field does not take, then "24-"): still 24.
	steps+=(--act type:abc --act key:Return --act type:- --act key:Return)
	gui_run "$class" "$edition" "$tag-panel" defaults "${steps[@]}"

	# The upper spin button, and the dither list through its menu: press on the list, drag to
	# "Gauss" and release.
	steps=(--act "$SPIN_UP" --expect 'Bit Depth=17')
	steps+=(--act "$DITHER_TO_GAUSS" --expect 'Dither Type=3')
	gui_run "$class" "$edition" "$tag-spin" defaults "${steps[@]}"

	# A session made in "Preset 1", whose empty slot shows depth 0: two clicks on the upper spin
	# button give 1, then 2.
	steps=(--preset 'Preset 1' --act "$SPIN_UP" --act wait:200 --act "$SPIN_UP" --expect 'Bit Depth=2')
	gui_run "$class" "$edition" "$tag-preset1" empty "${steps[@]}"

	# "Preset 2" chosen from Ardour's own preset list with the editor open: Ardour's controls
	# follow the program.
	steps=(--act "$PRESETS" --act wait:400 --act "$PRESET2" --act wait:600)
	for e in "${empty[@]}"; do steps+=(--expect "$e"); done
	gui_run "$class" "$edition" "$tag-preset2" defaults "${steps[@]}"

	# The same with no editor at all.
	headless_run "$class" "$tag-preset2-headless" empty
}

# An LV2 plug-in's UI in one run: opened on a session at 8 bits, the panel as drawn, the field
# set to 16 from the keyboard and the upper spin button to 17 (typing that fails leaves 9, a
# click that fails 16), and the limit switch.
run_lv2() {  # PLUGIN EDITION TAG SHAPE_NAME SHAPE_DEFAULT
	local plugin="$1" edition="$2" tag="$3" shape="$4"
	local eight=("Bit Depth=8" "Limit=1" "Dither Type=2" "Dither Amplitude=1" "$shape=$5")
	local steps=(--param 'Bit Depth=8' --picture panel)
	steps+=(--act "$FIELD" --act key:End --act key:BackSpace --act key:BackSpace --act type:16
		--act key:Return --act "$SPIN_UP" --expect 'Bit Depth=17')
	steps+=(--act "$LIMIT" --expect 'Limit=0')
	gui_run "$plugin" "$edition" "$tag-lv2" eight "${steps[@]}"
}

case "$BUNDLE" in
	*.lv2)
		run_lv2 "Quillon" 0 shelf Frequency 14000
		run_lv2 "Quillon (IIR Win32)" 1 win32 Frequency 14000
		run_lv2 "Quillon (FIR)" 2 fir "Noiseshaper Type" 0
		;;
	*)
		run_class "Quillon" 0 shelf Frequency 14000 200
		run_class "Quillon (IIR Win32)" 1 win32 Frequency 14000 200
		run_class "Quillon (FIR)" 2 fir "Noiseshaper Type" 0 0
		;;
esac

realhost_finish
