#!/bin/sh
# The Wine session the Windows test programs run in, as ctest uses it:
#   wine-session.sh start               make the prefix once; start an Xvfb and one persistent wineserver
#   wine-session.sh run <wine> <exe>... run a test program in the session (its DISPLAY is the session's)
#   wine-session.sh stop                stop the prefix's wineserver (and every Wine process in it), then the Xvfb
# WINEPREFIX names the prefix, inside the build folder; the session's files sit beside it.
# Why a display at all: without one Wine cannot create JUCE's hidden message window, so no JUCE message
# (callAsync, timers, async updates) is ever delivered. The display is found free by Xvfb itself.
# A cold wineserver costs seconds per program; the persistent one ends by itself two minutes after the
# last program, should "stop" never run. Daemons get /dev/null: they must not hold ctest's pipes open.
set -eu
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the Windows tests}"
session="$WINEPREFIX-session"

xvfb_alive() {
    [ -f "$session/xvfb.pid" ] || return 1
    pid=$(cat "$session/xvfb.pid")
    # The id must still name our Xvfb, not a process that reused it.
    [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q "^Xvfb .*-displayfd"
}

case "${1:-}" in
start)
    mkdir -p "$session" "$WINEPREFIX"
    if ! xvfb_alive; then
        rm -f "$session/display"
        Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$session/display" >/dev/null 2>&1 </dev/null &
        echo $! > "$session/xvfb.pid"
        tries=0
        until [ -s "$session/display" ]; do
            tries=$((tries + 1))
            [ $tries -le 100 ] || { echo "Xvfb did not start" >&2; exit 1; }
            sleep 0.1
        done
    fi
    export DISPLAY=":$(head -n1 "$session/display")"
    wineserver -p120 >/dev/null 2>&1 </dev/null || true   # fails harmlessly when already running
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1 </dev/null
    fi
    # Boot the session once here: test programs started together on a cold session can wait minutes.
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
    ;;
run)
    shift
    [ -s "$session/display" ] && export DISPLAY=":$(head -n1 "$session/display")"
    exec "$@"
    ;;
stop)
    wineserver -k >/dev/null 2>&1 </dev/null || true
    if xvfb_alive; then
        kill "$(cat "$session/xvfb.pid")"
    fi
    rm -f "$session/xvfb.pid" "$session/display"
    ;;
*)
    echo "usage: $0 start|run <program>...|stop" >&2
    exit 2
    ;;
esac
