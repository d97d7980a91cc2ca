# Sourced by the scripts that start a program and wait for it to be ready.
#
# wait_until WHAT PID LOG TRIES COMMAND...: runs COMMAND every 50 ms until it
# succeeds, while the process PID runs, at most TRIES times; else says "WHAT:"
# with the file LOG and ends the script.
wait_until() {
    wait_what=$1 wait_pid=$2 wait_log=$3 wait_limit=$4
    shift 4
    wait_tries=0
    until "$@"; do
        wait_tries=$((wait_tries + 1))
        if [ "$wait_tries" -gt "$wait_limit" ] || ! kill -0 "$wait_pid" 2>/dev/null; then
            echo "$wait_what:" >&2
            cat "$wait_log" >&2
            exit 1
        fi
        sleep 0.05
    done
}

# wait_for_line FILE TEXT PID TRIES WHAT: the same, until FILE holds TEXT.
wait_for_line() { wait_until "$5" "$3" "$1" "$4" grep -q "$2" "$1"; }
