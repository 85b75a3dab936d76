#!/bin/bash
# Each class's editor inside Ardour's GUI (through ../shared/realhost/gui-editor.sh, on its own
# Xvfb): Ardour's plug-in window must hold our embedded "Quillon Editor" window, a window of
# another X client, and the screenshot must show the panel as the painter draws it (a few pixels
# of the face, the field and the dial, checked by realhost_gui_check) and the face wherever the
# window Ardour sized reaches beyond the panel.
#
#   realhost_gui_test.sh GUI_EDITOR_SH BUNDLE.vst3 CHECKER WORKROOT
# Exit status: 0 pass, 1 fail, 77 skipped (Ardour, Xvfb or the X tools not installed; in CI,
# CI=true, that fails instead). Sanitizer builds do not register this test.
#
# Two things gui-editor.sh assumes do not hold for this module, so this script checks them
# itself: its xdotool window search takes the class name as a regular expression, where the
# parentheses of "Quillon (FIR)" group instead of matching (a wrapper on PATH escapes them), and
# it recognises the embedded window by a WM_CLASS property, which ours does not set (the tree it
# saves shows the window either way; its root screenshot on that failure shows the panel).

set -u
GUI="$1"
BUNDLE="$2"
CHECKER="$3"
WORKROOT="$4"

source "$(dirname "$0")/realhost_common.sh"
skip_without_realhost "$GUI" /usr/bin/ardour /usr/bin/ardour7-lua /usr/bin/sox /usr/bin/Xvfb \
	/usr/bin/xdotool /usr/bin/xwd /usr/bin/xwininfo /usr/bin/convert

rm -rf "$WORKROOT"
mkdir -p "$WORKROOT/bin"
cat > "$WORKROOT/bin/xdotool" <<'SHIM'
#!/bin/bash
# xdotool with the parentheses of a --name pattern matched literally.
args=()
while [ $# -gt 0 ]; do
	if [ "$1" = --name ] && [ $# -gt 1 ]; then
		args+=("$1" "$(printf '%s' "$2" | sed 's/[()]/\\&/g')")
		shift 2
		continue
	fi
	args+=("$1")
	shift
done
exec /usr/bin/xdotool "${args[@]}"
SHIM
chmod +x "$WORKROOT/bin/xdotool"

run_class() {  # NAME EDITION TAG
	local name="$1" edition="$2" work="$WORKROOT/$3"
	echo "== $name"
	PATH="$WORKROOT/bin:$PATH" bash "$GUI" --plugin "$name" --workdir "$work" "$BUNDLE" \
		> "$work.log" 2>&1
	sed 's/^/  /' "$work.log"
	local shot tree="$work/editor-tree.txt"
	if grep -qx 'GUI RESULT PASS' "$work.log"; then
		shot="$work/gui-editor.png"
	elif grep -q '^GUI FAIL editor: no child window of another X client' "$work.log"; then
		shot="$work/gui-fail.png"
	else
		fail "$name: gui-editor.sh did not open the editor"
		return
	fi
	[ -f "$tree" ] && [ -f "$shot" ] || { fail "$name: no window tree or screenshot"; return; }
	# The editor window's id, and our window in its tree: id, size, absolute position.
	local editor line
	editor="$(sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p' "$tree")"
	line="$(grep -E '^ +0x[0-9a-f]+ "Quillon Editor": ' "$tree" | head -n 1)"
	[ -n "$editor" ] && [ -n "$line" ] || { fail "$name: Ardour's plug-in window holds no Quillon Editor window"; return; }
	local id size abs
	id="$(awk '{ print $1 }' <<<"$line")"
	size="$(grep -Eo '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<<"$line" | head -n 1 | cut -d+ -f1)"
	abs="$(grep -Eo '\+-?[0-9]+\+-?[0-9]+ *$' <<<"$line" | tr -d ' ')"
	if [ $(( id & ~0x1fffff )) -eq $(( editor & ~0x1fffff )) ]; then
		fail "$name: the Quillon Editor window belongs to Ardour's own X client"
		return
	fi
	echo "ok: $name: embedded window $id ($size) at $abs inside $editor"
	local x y
	x="$(cut -d+ -f2 <<<"$abs")"
	y="$(cut -d+ -f3 <<<"$abs")"
	if [ "$shot" = "$work/gui-editor.png" ]; then
		# That screenshot is of the editor window: subtract its position, from a child's
		# absolute and relative positions.
		local first rel fabs
		first="$(grep -E '^     0x[0-9a-f]+ ' "$tree" | head -n 1)"
		rel="$(grep -Eo '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' <<<"$first" | head -n 1)"
		fabs="$(grep -Eo '\+-?[0-9]+\+-?[0-9]+ *$' <<<"$first" | tr -d ' ')"
		x=$(( x - ($(cut -d+ -f2 <<<"$fabs") - $(cut -d+ -f2 <<<"$rel")) ))
		y=$(( y - ($(cut -d+ -f3 <<<"$fabs") - $(cut -d+ -f3 <<<"$rel")) ))
	fi
	# Ardour sizes our window to its plug-in window: beside the panel it must show the face.
	"$CHECKER" "$shot" "$x" "$y" "$edition" "${size%x*}" "${size#*x}" | sed 's/^/  /'
	[ "${PIPESTATUS[0]}" -eq 0 ] || fail "$name: the screenshot does not show the panel"
}

run_class "Quillon" 0 shelf
run_class "Quillon (IIR Win32)" 1 win32
run_class "Quillon (FIR)" 2 fir

realhost_finish
