# Sourced by the scripts that show Windows programs, before wine-session.sh: a virtual
# display of their own (Xvfb picks a free number), a small window manager so that
# the dialogs get title bars and the keyboard focus, and the Russian keyboard layout.
# The layout must be set before any wine process starts: wine reads it once, and
# only then does Cyrillic typed by xdotool reach a dialog. Everything started here
# is stopped when the calling script ends.
DISPLAY_FILE="$BUILD/display-number"
mkdir -p "$BUILD"
rm -f "$DISPLAY_FILE"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$DISPLAY_FILE" \
     </dev/null >"$BUILD/xvfb.log" 2>&1 &
XVFB_PID=$!
tries=0
until grep -q . "$DISPLAY_FILE" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$XVFB_PID" 2>/dev/null; then
        echo "Xvfb did not start:" >&2
        cat "$BUILD/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done
export DISPLAY=":$(head -n 1 "$DISPLAY_FILE")"
setxkbmap -layout ru
openbox </dev/null >"$BUILD/openbox.log" 2>&1 &
WM_PID=$!
stop_display() {
    kill "$WM_PID" "$XVFB_PID" 2>/dev/null || true
}
