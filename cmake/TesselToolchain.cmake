# Compiler launcher, linker and warning settings shared by every target of the project.

find_program(TESSEL_CCACHE ccache)
if(TESSEL_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER)
    # JUCE stamps __DATE__/__TIME__; sloppiness keeps those units, and those that use the targets'
    # precompiled headers, cacheable across builds.
    set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_NOHASHDIR=1;${TESSEL_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_C_COMPILER_LAUNCHER}")
endif()

find_program(TESSEL_LLD ld.lld)
if(TESSEL_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# How much debug information the build carries: "full" (-g) or "lines" (line tables only: file, line
# and function in stack traces, sanitizer reports and the debugger's backtrace, for a fraction of the
# compile and link time; the test scripts build with it).
set(TESSEL_DEBUG_INFO "full" CACHE STRING "Debug information: full or lines")
set_property(CACHE TESSEL_DEBUG_INFO PROPERTY STRINGS full lines)
if(TESSEL_DEBUG_INFO STREQUAL "lines")
    add_compile_options($<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
elseif(NOT TESSEL_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "TESSEL_DEBUG_INFO is full or lines, not ${TESSEL_DEBUG_INFO}")
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

if(TESSEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(TESSEL_TSAN)
    if(TESSEL_SANITIZE OR TESSEL_FUZZ)
        message(FATAL_ERROR "TESSEL_TSAN does not go with AddressSanitizer (TESSEL_SANITIZE, TESSEL_FUZZ)")
    endif()
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

if(TESSEL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TESSEL_FUZZ needs clang (configure with CXX=clang++ CC=clang)")
    endif()
    # Undefined behaviour ends the run as a finding, as a memory error does: the programs run with
    # UBSAN_OPTIONS=halt_on_error=1 (tools/sanitizers/clang-build.sh). The checks stay recoverable in the
    # code, because only recoverable checks honour the suppression file for third-party code.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# Warnings for the project's own code; JUCE and the other dependencies come in as system headers.
add_library(tessel_warnings INTERFACE)
target_compile_options(tessel_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-align
    -Wunused -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
