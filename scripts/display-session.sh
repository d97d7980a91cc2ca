# Sourced by the scripts that show Windows programs, before wine-session.sh: a virtual
# display of their own (Xvfb picks a free number), a small window manager so that
# the dialogs get title bars and the keyboard focus, and the Russian keyboard layout.
# The layout must be set before any wine process starts: wine reads it once, and
# only then does Cyrillic typed by xdotool reach a dialog. Everything started here
# is stopped when the calling script ends (a trap that script sets later must call
# stop_display).
DISPLAY_FILE="$BUILD/display-number"
mkdir -p "$BUILD"
rm -f "$DISPLAY_FILE"

. scripts/wait-until.sh
display_named() { grep -q . "$DISPLAY_FILE" 2>/dev/null; }
# A window manager is ready once it has named its check window on the root; a
# window mapped before then gets no frame and cannot be activated.
window_manager_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$DISPLAY_FILE" \
     </dev/null >"$BUILD/xvfb.log" 2>&1 &
XVFB_PID=$!
WM_PID=
stop_display() {
    kill $WM_PID "$XVFB_PID" 2>/dev/null || true
}
trap stop_display EXIT INT TERM
wait_until "Xvfb did not start" "$XVFB_PID" "$BUILD/xvfb.log" 200 display_named
export DISPLAY=":$(head -n 1 "$DISPLAY_FILE")"
setxkbmap -layout ru
openbox </dev/null >"$BUILD/openbox.log" 2>&1 &
WM_PID=$!
wait_until "openbox did not start" "$WM_PID" "$BUILD/openbox.log" 200 window_manager_ready
