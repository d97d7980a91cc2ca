# The resources of each Windows program, from program.rc.in: its own icon
# (lanchat-<icon>.ico, made by make_icon.py),
# version information (product, version, description, copyright) and, for the
# console programs, console.manifest. The Client's own manifest and dialog
# templates stay in client/win32/client.rc.
enable_language(RC)

# The copyright line of the licence, so that the two never differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE CHAT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" CHAT_AUTHORS "${CHAT_COPYRIGHT}")

function(chat_windows_resources target description)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "MANIFEST;ICON" "")
    set(PROGRAM_NAME ${target})
    set(CHAT_WINDOWS_ICON ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lanchat-${arg_ICON}.ico)
    set(PROGRAM_DESCRIPTION "${description}")
    set(folder ${CMAKE_BINARY_DIR}/windows_resources)
    set(PROGRAM_MANIFEST_LINE "")
    if(arg_MANIFEST)
        configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${arg_MANIFEST} ${folder}/${target}.manifest @ONLY)
        set(PROGRAM_MANIFEST_LINE "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${folder}/${target}.manifest\"")
    endif()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${folder}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${folder}/${target}.rc)
    # windres reads the icon the resources name; the build does not see that by itself.
    set_source_files_properties(${folder}/${target}.rc PROPERTIES OBJECT_DEPENDS ${CHAT_WINDOWS_ICON})
endfunction()

if(TARGET Server)
    chat_windows_resources(Server "LAN chat server" ICON server MANIFEST console.manifest)
endif()
if(TARGET framer)
    chat_windows_resources(framer "LAN chat animation frame maker" ICON framer MANIFEST console.manifest)
endif()
if(TARGET Client)
    chat_windows_resources(Client "LAN chat client" ICON client)
endif()

# The resources in the built programs: each its own icon, every manifest the Windows
# versions it is written for.
if(CHAT_TESTS AND TARGET Server AND TARGET framer AND TARGET Client)
    add_test(NAME windows_resources
             COMMAND ${CMAKE_COMMAND} -DServer=$<TARGET_FILE:Server> -Dframer=$<TARGET_FILE:framer>
                     -DClient=$<TARGET_FILE:Client> -P ${CMAKE_CURRENT_LIST_DIR}/check_resources.cmake)
    set_tests_properties(windows_resources PROPERTIES LABELS unit)
endif()
