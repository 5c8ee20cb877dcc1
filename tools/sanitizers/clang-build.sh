# Sourced by tools/fuzz.sh and tools/sanitize.sh: the one clang build (build-fuzz) that both use, and
# the sanitizer settings its programs run with.

configure_clang_build()
{
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSEL_FUZZ=ON -DTESSEL_BUILD_TESTS=ON -DTESSEL_BUILD_TEST_PLUGIN=ON -DTESSEL_BUILD_BENCHMARKS=OFF -DTESSEL_DEBUG_INFO=lines >/dev/null
}

sanitizer_environment()
{
    local folder
    folder="$(pwd)/tools/sanitizers"
    export ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}"
    export LSAN_OPTIONS="suppressions=$folder/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$folder/ubsan.supp:${UBSAN_OPTIONS:-}"
}
