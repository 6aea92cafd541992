# Build settings shared by every target, and the helpers the module folders use.

set(TH_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address;undefined' or 'thread'")

# Why: assertion texts and crash reports name source files relative to the repository root.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=
                    -fno-omit-frame-pointer
                    -fno-strict-aliasing)

if (TH_SANITIZE)
    list(JOIN TH_SANITIZE "," th_sanitizers)
    add_compile_options(-fsanitize=${th_sanitizers} -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${th_sanitizers})
    # Why: a sanitizer report needs file and line, not variables; line tables alone compile and link
    # faster and keep the build folder a fraction of the size.
    if (CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        set(CMAKE_C_FLAGS_DEBUG "-gline-tables-only")
        set(CMAKE_CXX_FLAGS_DEBUG "-gline-tables-only")
    else()
        set(CMAKE_C_FLAGS_DEBUG "-g1")
        set(CMAKE_CXX_FLAGS_DEBUG "-g1")
    endif()
    # Why not position-independent: the sanitizers' and the fuzz coverage's tables hold millions of
    # pointers, which a position-independent program relocates at every start (a third of a test
    # program's start-up, and the tests start thousands of processes) and which its link writes out.
    if (CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        string(APPEND CMAKE_EXE_LINKER_FLAGS " -no-pie")
    endif()
    # Why: tests that repeat a check over a long table of random cases run a sample of it under the
    # sanitizers' instrumentation, and all of it in a plain build.
    add_compile_definitions(TH_SANITIZED=1)
endif()

# Why: lld links the large sanitizer programs several times faster than the default linker.
find_program(TH_LLD ld.lld)
if (TH_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# Options for the program's own code (not for third-party headers' users beyond these targets).
add_library(th_options INTERFACE)
target_include_directories(th_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(th_options INTERFACE
    # Why -Werror: a warning is mended at its cause when it appears, not left to pile up unread. Third-party
    # code (GoogleTest, Google Benchmark and the other libraries) comes from system or SYSTEM include folders,
    # whose warnings the compilers leave out; a flow warning g++ still reports in such code after inlining it
    # into ours stays a warning on the one target that meets it (Bench/CMakeLists.txt).
    -Wall -Wextra -Werror
    # Why the whole tree: option records, rows and messages are filled by naming their leading members and
    # leaving the rest zero (the test servers' options above all), which is deliberate, not an omission.
    -Wno-missing-field-initializers
    # Why: a unity batch includes each source, so g++ takes every file-local test fixture for a type of a
    # header used by another file's type and warns on each test of it.
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CXX_COMPILER_ID:GNU>,$<BOOL:${CMAKE_UNITY_BUILD}>>:-Wno-subobject-linkage>
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
target_link_libraries(th_options INTERFACE Threads::Threads)

# th_library(<name> SOURCES ... LIBS ...): one library per module folder.
function(th_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_link_libraries(${name} PUBLIC th_options ${L_LIBS})
    th_fuzz_coverage(${name})
endfunction()

# th_gtest_entries(<test program> <entry name> <labels> <shards> [gtest arguments ...]): the program as
# <shards> ctest entries, each running its share of the cases through GoogleTest's own sharding (one entry
# named <entry name> when <shards> is 1). Why not one entry per case: starting an instrumented process costs
# about a quarter of a second, about a third of the whole test time; a failing case is still named in the
# entry's output.
function(th_gtest_entries program entry labels shards)
    foreach (index RANGE 1 ${shards})
        set(test ${entry})
        if (shards GREATER 1)
            set(test ${entry}/${index}of${shards})
        endif()
        math(EXPR shard "${index} - 1")
        add_test(NAME ${test} COMMAND ${program} ${ARGN})
        # Why: tests never need a display; a crash dialog in a death test must not wait for a player. The
        # cost puts the sharded (longest) programs first, so that none of them is left to run alone at the
        # end; the time-out ends a hung program long before CI's own limit.
        set_tests_properties(${test} PROPERTIES
            LABELS "${labels}" COST ${shards} TIMEOUT 900
            ENVIRONMENT "SDL_VIDEODRIVER=dummy;GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endforeach()
endfunction()

# th_tests(<name> LABEL <subsystem> [SHARDS <n>] SOURCES ... LIBS ...): one GoogleTest program per module
# folder. A program whose cases run longer than about 20 s in all gets SHARDS, so that its parts run side by
# side.
function(th_tests name)
    cmake_parse_arguments(T "" "LABEL;SHARDS" "SOURCES;LIBS" ${ARGN})
    if (NOT T_SHARDS)
        set(T_SHARDS 1)
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE th_options ${T_LIBS} GTest::gtest GTest::gtest_main)
    th_test_checks(${name})
    th_test_headers(${name})
    th_gtest_entries(${name} ${name} "${T_LABEL}" ${T_SHARDS})
endfunction()

# th_test_checks(<target>): the checks a test program's own files are built with. Why fewer than the
# libraries': the tests' files are nearly half of the sanitized build, and the undefined-behaviour checks and
# the address checks of each local's scope made them about a third slower to compile; the code under test
# keeps every check, and the tests' own reads and writes stay checked for addresses.
function(th_test_checks name)
    if (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "address" IN_LIST TH_SANITIZE)
        target_compile_options(${name} PRIVATE -fno-sanitize=undefined -fno-sanitize-address-use-after-scope)
    endif()
endfunction()

# th_test_headers(<test program>): with clang, the program's sources start from one precompiled header of
# GoogleTest and the standard library, shared by every test program. Why: most programs are one unity batch,
# and each batch parsed those headers anew, about a third of its compile time. The header holds no header of
# ours, so the programs' own definitions cannot change what it means; clang checks that the language options
# (sanitizers, exceptions, RTTI) match. The compiler cache takes such compiles given the sloppiness
# scripts/test sets and a header without a time stamp.
function(th_test_headers name)
    if (NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        return()
    endif()
    if (NOT TARGET th_test_pch)
        file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/ThTestPch.cpp CONTENT "// The precompiled header's owner.\n")
        add_library(th_test_pch OBJECT ${CMAKE_BINARY_DIR}/ThTestPch.cpp)
        target_link_libraries(th_test_pch PRIVATE th_options GTest::gtest)
        th_test_checks(th_test_pch)
        target_compile_options(th_test_pch PRIVATE -Xclang -fno-pch-timestamp)
        target_precompile_headers(th_test_pch PRIVATE <gtest/gtest.h> <algorithm> <array> <cmath> <cstdint>
                                  <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <random> <set>
                                  <string> <string_view> <utility> <vector>)
    endif()
    target_precompile_headers(${name} REUSE_FROM th_test_pch)
endfunction()

# th_tsan_tests(<test program> [SOURCES ...] FILTER <gtest filter>): in a ThreadSanitizer build
# (TH_SANITIZE=thread), the program's concurrency tests are registered once more as the entry
# "tsan.<program>", under the label "tsan", and join the target TsanTests; scripts/test builds that target and
# runs only that label there. With SOURCES (the files of those tests and the support files they use), the
# entry runs <program>Tsan, built from those files alone with the program's libraries and definitions. Why:
# the whole program's other test files cost most of that build.
function(th_tsan_tests name)
    cmake_parse_arguments(T "" "FILTER" "SOURCES" ${ARGN})
    if (NOT TH_SANITIZE STREQUAL "thread")
        return()
    endif()
    if (NOT TARGET TsanTests)
        add_custom_target(TsanTests)
    endif()
    set(program ${name})
    if (T_SOURCES)
        set(program ${name}Tsan)
        add_executable(${program} ${T_SOURCES})
        get_target_property(libs ${name} LINK_LIBRARIES)
        target_link_libraries(${program} PRIVATE ${libs})
        get_target_property(definitions ${name} COMPILE_DEFINITIONS)
        if (definitions)
            target_compile_definitions(${program} PRIVATE ${definitions})
        endif()
        get_target_property(dependencies ${name} MANUALLY_ADDED_DEPENDENCIES)
        if (dependencies)
            add_dependencies(${program} ${dependencies})
        endif()
    endif()
    add_dependencies(TsanTests ${program})
    th_gtest_entries(${program} tsan.${name} tsan 1 --gtest_filter=${T_FILTER})
endfunction()

# th_bench(<name> SOURCES ... LIBS ...): one Google Benchmark program.
function(th_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE th_options ${B_LIBS} benchmark::benchmark)
endfunction()

# Fuzzing: a clang build with TH_FUZZ=ON instruments every library for coverage and builds the libFuzzer
# programs under Fuzz/ beside the tests (scripts/test makes one such build for both; the sanitizer runtimes
# answer the coverage calls in the test programs). Each program is named <Something>Fuzz; its seed corpus
# is Fuzz/Corpus/<name>/.
option(TH_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# Why comparisons are not traced by default: the build that serves the tests and the fuzz programs runs
# every test through the instrumented libraries, where a call at each comparison made the tests two to
# three times slower, while a few seconds of fuzzing in CI gain little from it. A build for long fuzzing
# turns it on (scripts/fuzz: FUZZ_BUILD and FUZZ_COMPARISONS).
option(TH_FUZZ_COMPARISONS "Fuzz coverage also traces comparisons" OFF)

# th_fuzz_coverage(<target>): the target's own code is instrumented for the fuzzer's coverage in a TH_FUZZ
# build. Why only libraries and fuzz programs: the test files need no coverage, and its comparison hooks
# make them compile about half again as long.
function(th_fuzz_coverage name)
    if (TH_FUZZ)
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
        if (NOT TH_FUZZ_COMPARISONS)
            target_compile_options(${name} PRIVATE -fno-sanitize-coverage=trace-cmp)
        endif()
    endif()
endfunction()

# th_fuzz(<name> SOURCES ... LIBS ...): one libFuzzer program; nothing unless TH_FUZZ is on. Its source
# defines `int <name>OneInput(const uint8_t* data, size_t size)`. Why not an executable of its own: the
# programs share a few executables (th_fuzz_link), each program a link named after it to its executable,
# which picks the entry by that name; linking the libraries once per program cost more than the fuzzing.
function(th_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    if (NOT TH_FUZZ)
        return()
    endif()
    list(TRANSFORM F_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    foreach (source ${F_SOURCES})
        file(STRINGS ${source} entry REGEX "LLVMFuzzerTestOneInput")
        if (entry)
            message(FATAL_ERROR "${source}: a fuzz program defines ${name}OneInput, not LLVMFuzzerTestOneInput")
        endif()
    endforeach()
    # Why two executables: the map's scripted test layers and its stand-ins define the same entry points.
    set(group FuzzClient)
    if ("EngineMapFakes" IN_LIST F_LIBS)
        set(group FuzzTestLayers)
    endif()
    set_property(GLOBAL APPEND PROPERTY TH_FUZZ_GROUPS ${group})
    set_property(GLOBAL APPEND PROPERTY TH_FUZZ_${group}_NAMES ${name})
    set_property(GLOBAL APPEND PROPERTY TH_FUZZ_${group}_SOURCES ${F_SOURCES})
    set_property(GLOBAL APPEND PROPERTY TH_FUZZ_${group}_LIBS ${F_LIBS})
endfunction()

# th_fuzz_link(): after the last th_fuzz, the executables of the fuzz programs, each with the generated table
# of its programs' names and entries, and the links named after the programs (the target of a program's
# name builds its executable). The target FuzzPrograms builds them all.
function(th_fuzz_link)
    if (NOT TH_FUZZ)
        return()
    endif()
    add_custom_target(FuzzPrograms)
    get_property(groups GLOBAL PROPERTY TH_FUZZ_GROUPS)
    list(REMOVE_DUPLICATES groups)
    foreach (group ${groups})
        get_property(names GLOBAL PROPERTY TH_FUZZ_${group}_NAMES)
        get_property(sources GLOBAL PROPERTY TH_FUZZ_${group}_SOURCES)
        get_property(libs GLOBAL PROPERTY TH_FUZZ_${group}_LIBS)
        list(REMOVE_DUPLICATES libs)
        set(table "// Generated by the build: the fuzz programs of ${group}.\n#include \"Fuzz/FuzzTargets.h\"\n\n")
        foreach (name ${names})
            string(APPEND table "int ${name}OneInput(const uint8_t* data, size_t size);\n")
        endforeach()
        string(APPEND table "\nconst FuzzTarget g_fuzzTargets[] = {\n")
        foreach (name ${names})
            string(APPEND table "    {\"${name}\", ${name}OneInput},\n")
        endforeach()
        list(LENGTH names count)
        string(APPEND table "};\nconst size_t g_fuzzTargetCount = ${count};\n")
        file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${group}Targets.cpp CONTENT "${table}")
        add_executable(${group} ${sources} ${CMAKE_CURRENT_BINARY_DIR}/${group}Targets.cpp
                       ${PROJECT_SOURCE_DIR}/Fuzz/FuzzMain.cpp)
        target_link_libraries(${group} PRIVATE th_options ${libs})
        th_fuzz_coverage(${group})
        # Why: each fuzz source is compiled alone, and parsing the standard library's headers was most of
        # its time. The compiler cache takes a precompiled header only without its time stamp.
        target_precompile_headers(${group} PRIVATE <algorithm> <atomic> <cmath> <cstdint> <cstdio> <cstdlib>
                                  <cstring> <functional> <map> <memory> <mutex> <set> <string> <string_view>
                                  <unordered_map> <vector>)
        target_compile_options(${group} PRIVATE -Xclang -fno-pch-timestamp)
        target_link_options(${group} PRIVATE -fsanitize=fuzzer)
        # Why no unity batches: each program keeps its own file-local fixtures under short common names.
        set_target_properties(${group} PROPERTIES UNITY_BUILD OFF)
        add_dependencies(FuzzPrograms ${group})
        # Why one shell for all links: a process per link took longer than the link of the executable.
        list(JOIN names " " links)
        add_custom_command(TARGET ${group} POST_BUILD
            COMMAND sh -c "for name in ${links}; do ln -sfn ${group} $name; done"
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} VERBATIM)
        foreach (name ${names})
            add_custom_target(${name})
            add_dependencies(${name} ${group})
        endforeach()
    endforeach()
endfunction()
