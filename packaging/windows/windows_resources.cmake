# The resources of each Windows program, from program.rc.in: the project's icon,
# version information (product, version, description, copyright) and, for the
# console programs, console.manifest. The Client's own manifest and dialog
# templates stay in client/win32/client.rc.
enable_language(RC)

set(CHAT_WINDOWS_ICON ${CMAKE_CURRENT_LIST_DIR}/lanchat.ico)
# The copyright line of the licence, so that the two never differ.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE CHAT_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
string(REGEX REPLACE "^Copyright \\(c\\) [0-9]+ " "" CHAT_AUTHORS "${CHAT_COPYRIGHT}")

function(chat_windows_resources target description)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "MANIFEST" "")
    set(PROGRAM_NAME ${target})
    set(PROGRAM_DESCRIPTION "${description}")
    set(folder ${CMAKE_BINARY_DIR}/windows_resources)
    set(PROGRAM_MANIFEST_LINE "")
    if(arg_MANIFEST)
        configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${arg_MANIFEST} ${folder}/${target}.manifest @ONLY)
        set(PROGRAM_MANIFEST_LINE "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"${folder}/${target}.manifest\"")
    endif()
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/program.rc.in ${folder}/${target}.rc @ONLY)
    target_sources(${target} PRIVATE ${folder}/${target}.rc)
endfunction()

if(TARGET Server)
    chat_windows_resources(Server "LAN chat server" MANIFEST console.manifest)
endif()
if(TARGET framer)
    chat_windows_resources(framer "LAN chat animation frame maker" MANIFEST console.manifest)
endif()
if(TARGET Client)
    chat_windows_resources(Client "LAN chat client")
endif()
