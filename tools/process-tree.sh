# Sourced by tools/test.sh and tools/fuzz.sh: ending every process a script started, with the script.

# tessel_descendants ROOT: the pids of every process below ROOT (children, theirs, and so on), one a
# line. It reads only the tree's own entries in /proc (each thread's list of the children it started)
# and starts no process, so the listing never lists itself.
tessel_descendants()
{
    local queue=("$1") pid list child children
    while [ "${#queue[@]}" -gt 0 ]; do
        pid=${queue[0]}
        queue=("${queue[@]:1}")
        for list in /proc/"$pid"/task/*/children; do
            children=()
            { read -r -a children < "$list"; } 2>/dev/null || true
            for child in "${children[@]}"; do
                # A subshell that runs this function (for "$(tessel_descendants ...)") is not listed.
                [ "$child" = "$BASHPID" ] && continue
                echo "$child"
                queue+=("$child")
            done
        done
    done
}

# tessel_alive PID...: those of the given processes that still run (a zombie has ended), one a line.
tessel_alive()
{
    local pid line state
    for pid in "$@"; do
        { read -r line < "/proc/$pid/stat"; } 2>/dev/null || continue
        state=${line##*) }
        state=${state%% *}
        [ "$state" != "Z" ] && echo "$pid"
    done
    return 0
}

# tessel_stop_descendants [ROOT]: ends every process below ROOT (default: this shell). They are all
# stopped (SIGSTOP) first, so that none starts another or leaves a child behind by ending first (a
# child whose parent ends moves out from under ROOT); then each gets SIGTERM, to end as it ends when
# interrupted (make removes a half-written target, tools/ctest-x.sh stops its X servers), and SIGKILL
# after ten seconds.
tessel_stop_descendants()
{
    local root="${1:-$$}" stopped=() new pid round
    for round in $(seq 1 100); do
        new=()
        for pid in $(tessel_descendants "$root"); do
            [[ " ${stopped[*]} " == *" $pid "* ]] || new+=("$pid")
        done
        [ "${#new[@]}" -eq 0 ] && break
        kill -STOP "${new[@]}" 2>/dev/null || true
        stopped+=("${new[@]}")
    done
    [ "${#stopped[@]}" -eq 0 ] && return 0
    kill -TERM "${stopped[@]}" 2>/dev/null || true
    kill -CONT "${stopped[@]}" 2>/dev/null || true
    local left=() below
    for round in $(seq 1 100); do
        below=$(tessel_descendants "$root")
        # shellcheck disable=SC2207,SC2086
        left=($(tessel_alive "${stopped[@]}" $below))
        [ "${#left[@]}" -eq 0 ] && break
        sleep 0.1
    done
    if [ "${#left[@]}" -gt 0 ]; then
        kill -KILL "${left[@]}" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
}

# tessel_end_with_this_shell: traps that end every process this shell started when it is interrupted
# (SIGINT, SIGTERM, SIGHUP) or exits, before it goes. Bash runs a trap only once the command in the
# foreground has ended: a script that calls this runs its long commands with tessel_waited.
# A further command for the exit (removing a temporary file) is given as the argument.
tessel_end_with_this_shell()
{
    TESSEL_ON_EXIT="${1:-}"
    trap 'tessel_ended_by 130' INT
    trap 'tessel_ended_by 143' TERM
    trap 'tessel_ended_by 129' HUP
    trap 'tessel_stop_descendants; eval "$TESSEL_ON_EXIT"' EXIT
}

tessel_ended_by()
{
    trap '' INT TERM HUP
    echo "$(basename "$0"): interrupted; stopping what it started" >&2
    tessel_stop_descendants
    exit "$1"
}

# tessel_waited COMMAND...: runs COMMAND as a background child and waits for it (its exit status is
# this function's), so that a trap runs as soon as the signal comes. The child takes SIGINT and
# SIGQUIT as a command in the foreground would (bash has a background child ignore them).
tessel_waited()
{
    env --default-signal=INT,QUIT "$@" &
    wait "$!"
}
