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
endif()

# Options for the program's own code (not for third-party headers' users beyond these targets).
add_library(th_options INTERFACE)
target_include_directories(th_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(th_options INTERFACE
    -Wall -Wextra -Wno-missing-field-initializers
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti>)
target_link_libraries(th_options INTERFACE Threads::Threads)

# th_library(<name> SOURCES ... LIBS ...): one library per module folder.
function(th_library name)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${L_SOURCES})
    target_link_libraries(${name} PUBLIC th_options ${L_LIBS})
endfunction()

# th_tests(<name> LABEL <subsystem> SOURCES ... LIBS ...): one GoogleTest program per module folder.
function(th_tests name)
    cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE th_options ${T_LIBS} GTest::gtest GTest::gtest_main)
    # Why: tests never need a display; a crash dialog in a death test must not wait for a player.
    gtest_discover_tests(${name}
        PROPERTIES LABELS "${T_LABEL}" ENVIRONMENT "SDL_VIDEODRIVER=dummy"
        DISCOVERY_TIMEOUT 120)
endfunction()

# th_tsan_tests(<test program> FILTER <gtest filter>): in a ThreadSanitizer build (TH_SANITIZE=thread), the
# program's concurrency tests are registered once more, prefixed "tsan.", under the label "tsan", and the
# program joins the target TsanTests; scripts/test builds that target and runs only that label there.
function(th_tsan_tests name)
    cmake_parse_arguments(T "" "FILTER" "" ${ARGN})
    if (NOT TH_SANITIZE STREQUAL "thread")
        return()
    endif()
    if (NOT TARGET TsanTests)
        add_custom_target(TsanTests)
    endif()
    add_dependencies(TsanTests ${name})
    gtest_discover_tests(${name}
        TEST_FILTER "${T_FILTER}"
        TEST_PREFIX "tsan."
        PROPERTIES LABELS "tsan" ENVIRONMENT "SDL_VIDEODRIVER=dummy"
        DISCOVERY_TIMEOUT 120)
endfunction()

# th_bench(<name> SOURCES ... LIBS ...): one Google Benchmark program.
function(th_bench name)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE th_options ${B_LIBS} benchmark::benchmark)
endfunction()

# Fuzzing: a clang build with TH_FUZZ=ON instruments every target for coverage and builds the libFuzzer
# programs under Fuzz/ beside the tests (scripts/test makes one such build for both; the sanitizer runtimes
# answer the coverage calls in the test programs). Each program is named <Something>Fuzz; its seed corpus
# is Fuzz/Corpus/<name>/.
option(TH_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if (TH_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# th_fuzz(<name> SOURCES ... LIBS ...): one libFuzzer program; nothing unless TH_FUZZ is on.
function(th_fuzz name)
    cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
    if (NOT TH_FUZZ)
        return()
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE th_options ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
