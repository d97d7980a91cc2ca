# Sourced by the scripts that build or run tests: JOBS, how many jobs a build, a test
# run or a batch of checks runs at once: one per processor, at most 4, as the machine
# may be shared.
JOBS=$(nproc)
if [ "$JOBS" -gt 4 ]; then
    JOBS=4
fi
