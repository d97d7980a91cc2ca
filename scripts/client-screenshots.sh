#!/bin/sh
# Takes the Qt client's screenshots in docs/: a chat of three on the real Server, on
# a virtual display with a small window manager. Anya is the Client; Boris and Vera
# are plain TCP participants (ncat) speaking code page 1251, as the wire does.
#   ./scripts/client-screenshots.sh      (after a build in build/shots; it makes one)
set -eu
cd "$(dirname "$0")/.."

BUILD=build/shots   # the preset shots
. scripts/build-jobs.sh
cmake --preset shots >/dev/null
cmake --build --preset shots -j "$JOBS" --target Client Server >/dev/null
WORK=$(mktemp -d)
PIDS=""
cleanup() {
    for pid in $PIDS; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$WORK/display" </dev/null >/dev/null 2>&1 &
PIDS="$!"
until grep -q . "$WORK/display" 2>/dev/null; do sleep 0.1; done
export DISPLAY=":$(head -n 1 "$WORK/display")"
openbox </dev/null >"$WORK/openbox.log" 2>&1 &
sleep 0.5
PIDS="$! $PIDS"
export LANG=C.UTF-8 XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb

# The operator types 3; the console's pause at the end waits on the pipe.
mkfifo "$WORK/console"
"$BUILD/server/Server" <"$WORK/console" >"$WORK/server.log" 2>&1 &
PIDS="$! $PIDS"
exec 4>"$WORK/console"
printf '3\n' >&4
sleep 0.5

window() {   # the id of the window titled $1, once it is there
    tries=0
    until id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1) && [ -n "$id" ]; do
        tries=$((tries + 1)); [ "$tries" -lt 100 ] || { echo "no window '$1'" >&2; exit 1; }
        sleep 0.1
    done
    echo "$id"
}
shot() {   # window id, picture: the window with the frame the window manager gave it
    frame=$(xwininfo -tree -id "$1" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    root=$(xwininfo -root | sed -n 's/^xwininfo: Window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$frame" ] && [ "$frame" != "$root" ] || frame=$1
    xwd -silent -id "$frame" | xwdtopnm 2>/dev/null | pnmtopng >"$2"
    echo "$2"
}
# A participant over plain TCP, fed through a pipe of its own: says NAME TEXT sends
# one text in code page 1251 (the Server relays what one receive brings as one text,
# hence the pause after each).
participant() {
    mkfifo "$WORK/$1"
    ncat 127.0.0.1 2500 <"$WORK/$1" >/dev/null &
    PIDS="$! $PIDS"
}
says() {
    printf '%s' "$2" | iconv -f UTF-8 -t CP1251 >&"$1"
    sleep 0.3
}
anya_says() {
    xdotool type --delay 90 "$1"
    xdotool key Return
    sleep 0.3
}

"$BUILD/client/qt/Client" >"$WORK/client.log" 2>&1 &
PIDS="$! $PIDS"
LOGIN=$(window "Чат")
xdotool windowactivate --sync "$LOGIN"
xdotool type --delay 60 "аня"
xdotool key Tab Tab space Tab space
sleep 0.5
participant boris
exec 5>"$WORK/boris"
says 5 "борис"
participant vera
exec 6>"$WORK/vera"
says 6 "вера"
sleep 1
shot "$LOGIN" docs/login-ready.png
xdotool key Tab Return   # from the information list to "Начать чат", and Enter presses it

CHAT=$(window "Чат \(аня\)")
xdotool windowactivate --sync "$CHAT"
sleep 1
says 5 "Привет всем! Завтра встречаемся?"
anya_says "Да, в 10:00 у входа. Все смогут?"
says 6 "Я смогу, но могу опоздать минут на десять"
says 5 "Я тоже приду"
anya_says "Отлично. Кто возьмёт ноутбук?"
says 6 "Я возьму свой, там все слайды"
says 5 "А проектор в переговорной работает?"
says 6 "Вчера работал: я проверяла"
anya_says "Тогда я закажу переговорную на 10:30"
says 5 "И кофе, пожалуйста :)"
anya_says "Кофе будет"
says 6 "Аня, напомни номер переговорной?"
anya_says "Третий этаж, комната 312"
says 5 "Понял, спасибо"
says 6 "Я пришлю план встречи вечером"
anya_says "Хорошо, жду"
says 5 "Мне нужно уйти пораньше, в 12"
anya_says "Успеем: план на полтора часа"
says 6 "Тогда начнём ровно в 10:30"
says 5 "Договорились"
says 6 "Отлично, до завтра"
anya_says "Всем спасибо!"
says 5 "Пока!"
xdotool type --delay 90 "Вера, слайды пришлёшь"
sleep 0.5
shot "$CHAT" docs/chat.png
# Scrolled up to read, new lines come below.
xdotool mousemove --window "$CHAT" 300 100 click --repeat 15 4
sleep 0.5
says 6 "Ой, чуть не забыла: у входа ремонт"
says 6 "Заходите со двора"
says 5 "Спасибо, Вера!"
sleep 0.5
shot "$CHAT" docs/chat-new-lines.png
