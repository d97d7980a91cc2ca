# Run by CPack after it has made the Windows zip (CPACK_POST_BUILD_SCRIPTS): packs
# the zip again so that one commit gives the same bytes wherever and whenever it
# is built. CPack takes the files in the order the file system lists them, with
# their times of the build, and zip's extra fields carry access times and the
# builder's user ids. Here every entry gets the time SOURCE_DATE_EPOCH (or, without
# it, the commit's time), modes without the builder's umask, and its place in
# byte order of the names; zip -X leaves out the extra fields.
find_program(CHAT_ZIP zip)
if(NOT CHAT_ZIP)
    message(FATAL_ERROR "zip is not installed (scripts/install-deps.sh windows installs it)")
endif()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    execute_process(COMMAND git -C "${CPACK_CHAT_SOURCE_DIR}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR "no SOURCE_DATE_EPOCH and no commit to take the zip's time from")
endif()

foreach(package ${CPACK_PACKAGE_FILES})
    if(NOT package MATCHES "\\.zip$")
        continue()
    endif()
    set(unpacked ${package}.entries)
    file(REMOVE_RECURSE ${unpacked})
    file(MAKE_DIRECTORY ${unpacked})
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${package} WORKING_DIRECTORY ${unpacked}
                    COMMAND_ERROR_IS_FATAL ANY)
    # Lexicographic order of the relative names (file(GLOB) sorts them).
    file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE ${unpacked} ${unpacked}/*)
    if(entries)
        execute_process(COMMAND chmod -R u=rwX,go=rX . WORKING_DIRECTORY ${unpacked} COMMAND_ERROR_IS_FATAL ANY)
        execute_process(COMMAND touch -h -d @${epoch} ${entries} WORKING_DIRECTORY ${unpacked}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    string(REPLACE ";" "\n" entry_lines "${entries}")
    file(WRITE ${unpacked}.list "${entry_lines}\n")
    file(REMOVE ${package})
    # zip keeps the local time of an entry: UTC makes it the same in every time zone.
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${CHAT_ZIP} -X -q -@ ${package}
                    WORKING_DIRECTORY ${unpacked} INPUT_FILE ${unpacked}.list COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${unpacked} ${unpacked}.list)
endforeach()
