# Sourced by the build scripts: parallelism and compiler-cache settings.
TESSEL_JOBS="${TESSEL_JOBS:-$(nproc)}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

# tessel_phase NAME STARTED: records that phase NAME, begun at STARTED (date +%s), has ended, for the
# table of phase times tools/test.sh prints at its end (a line in TESSEL_PHASE_LOG when that is set).
tessel_phase()
{
    if [ -n "${TESSEL_PHASE_LOG:-}" ]; then
        printf '%s\t%s\n' "$1" "$(( $(date +%s) - $2 ))" >> "$TESSEL_PHASE_LOG"
    fi
}
