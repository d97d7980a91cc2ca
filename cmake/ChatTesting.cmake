# Test helpers shared by every subdirectory.
#
#   chat_add_gtest(<target> [LABELS l] [PORT_2500] [DISPLAY] [NETWORK regex] [TIMEOUT s])
#       Registers every GoogleTest case of <target> with CTest. PORT_2500 marks tests
#       that listen on or connect to the real chat port: CTest never runs two of them
#       at once, and they carry the label "port_2500" as well. DISPLAY marks tests that
#       start a display server of their own (label "display"). NETWORK gives the
#       label "network" to the cases whose names match: those that reach past the
#       loopback (a broadcast, a name looked up in DNS). A package build leaves out
#       all three kinds: the port may be taken on a build machine, it has no X server
#       and no network. Label "threaded" puts the tests into the ThreadSanitizer run
#       as well.
#
#   chat_add_fuzzer(<name> SOURCES s... [LIBS l...])
#       A libFuzzer target, built only with CHAT_FUZZ=ON and run by CTest (label
#       "fuzz") for CHAT_FUZZ_SECONDS seconds.

#   CHAT_TESTS
#       True when the GoogleTest suites are built: BUILD_TESTING is on, GoogleTest is
#       installed and this is not the fuzzer build.

set(CHAT_TESTS OFF)
if(BUILD_TESTING AND NOT CHAT_FUZZ)
    if(CMAKE_CROSSCOMPILING AND EXISTS /usr/src/googletest/CMakeLists.txt)
        # A cross build has no GoogleTest of its target system: build Debian's sources with it.
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
        # Debian's sources, not ours: our warning flags and -Werror are not for them.
        foreach(gtest_target gtest gtest_main)
            set_target_properties(${gtest_target} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
            target_compile_options(${gtest_target} PRIVATE -w)
        endforeach()
        set(CHAT_TESTS ON)
    elseif(NOT CMAKE_CROSSCOMPILING)
        find_package(GTest QUIET)
        if(GTest_FOUND)
            set(CHAT_TESTS ON)
            include(GoogleTest)
        endif()
    endif()
    if(NOT CHAT_TESTS)
        message(STATUS "GoogleTest not found: the tests are left out (scripts/install-deps.sh installs it)")
    endif()
endif()

function(chat_add_gtest target)
    cmake_parse_arguments(ARG "PORT_2500;DISPLAY" "TIMEOUT;NETWORK" "LABELS" ${ARGN})
    if(NOT CHAT_TESTS)
        return()
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    # gtest_discover_tests writes the properties out as plain words, so a list value
    # would split and shift every pair after it: one label per test, "unit" by default.
    list(LENGTH ARG_LABELS label_count)
    if(label_count GREATER 1)
        message(FATAL_ERROR "chat_add_gtest(${target}): give at most one label")
    endif()
    set(label unit)
    if(ARG_LABELS)
        set(label ${ARG_LABELS})
    endif()
    set(props LABELS ${label} TIMEOUT ${ARG_TIMEOUT})
    set(labels ${label})
    if(ARG_PORT_2500)
        list(APPEND props RESOURCE_LOCK chat_port_2500)
        list(APPEND labels port_2500)
    endif()
    if(ARG_DISPLAY)
        list(APPEND labels display)
    endif()
    # Under an emulator every process start is dear (about 2.5 s under wine): one test
    # that runs all the cases of the executable, instead of one process per case.
    if(CMAKE_CROSSCOMPILING)
        add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
        set_tests_properties(${target} PROPERTIES ${props} LABELS "${labels}")
        return()
    endif()
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ${props})
    # The further labels go on once CTest has read the discovered cases: a script of
    # the directory, run after the discovery's own, sets them on the list it left.
    list(LENGTH labels label_count)
    if(label_count GREATER 1 OR ARG_NETWORK)
        set(label_script ${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake)
        set(network_cases "")
        if(ARG_NETWORK)
            string(REPLACE "\\" "\\\\" pattern "${ARG_NETWORK}")
            string(CONCAT network_cases
                "    foreach(case IN LISTS ${target}_TESTS)\n"
                "        if(case MATCHES \"${pattern}\")\n"
                "            set_tests_properties(\${case} PROPERTIES LABELS \"${labels};network\")\n"
                "        endif()\n"
                "    endforeach()\n")
        endif()
        file(WRITE ${label_script}
             "if(DEFINED ${target}_TESTS)\n"
             "    set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS \"${labels}\")\n"
             "${network_cases}"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${label_script})
    endif()
endfunction()

set_property(GLOBAL PROPERTY CHAT_FUZZERS "")

function(chat_add_fuzzer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT CHAT_FUZZ)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${corpus})
    set(seeds "")
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_seeds)
        set(seeds ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}_seeds)
    endif()
    add_test(NAME ${name}
        COMMAND ${name} -max_total_time=${CHAT_FUZZ_SECONDS} -rss_limit_mb=2048
                -timeout=10 -print_final_stats=1 ${corpus} ${seeds})
    set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
    set_property(GLOBAL APPEND PROPERTY CHAT_FUZZERS ${name})
endfunction()

function(chat_finish_fuzzers)
    get_property(fuzzers GLOBAL PROPERTY CHAT_FUZZERS)
    add_custom_target(fuzzers)
    if(fuzzers)
        add_dependencies(fuzzers ${fuzzers})
    endif()
endfunction()
