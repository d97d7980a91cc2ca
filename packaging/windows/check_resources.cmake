# Checks the Windows programs' resources in their built files (ctest in the cross
# build runs it, no wine needed):
#   cmake -DServer=<Server.exe> -Dframer=<framer.exe> -DClient=<Client.exe> -P check_resources.cmake
# Each program carries its own icon and no other program's: an icon file's PNG
# entries go into the program as they are, so the largest picture of each icon is
# looked for in every program's bytes. The Client's manifest names every Windows
# it is written for, Vista to 11, as the console programs' manifest does.
set(icons ${CMAKE_CURRENT_LIST_DIR}/../icons)
set(supported_windows
    e2011457-1546-43c5-a5fe-008deee3d3f0   # Vista
    35138b9a-5d96-4fbd-8e2d-a2440225f93a   # 7
    4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38   # 8
    1f676c76-80e1-4239-95bb-83d0f6d0da78   # 8.1
    8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a)  # 10 and 11
set(icon_of_Server server)
set(icon_of_framer framer)
set(icon_of_Client client)

set(failures "")
foreach(program Server framer Client)
    file(READ ${${program}} program_bytes HEX)
    foreach(icon client server framer)
        file(READ ${icons}/lanchat-${icon}-256.png picture HEX)
        string(FIND "${program_bytes}" "${picture}" at)
        if(icon STREQUAL icon_of_${program} AND at EQUAL -1)
            string(APPEND failures "${program}.exe lacks its icon (lanchat-${icon})\n")
        elseif(NOT icon STREQUAL icon_of_${program} AND NOT at EQUAL -1)
            string(APPEND failures "${program}.exe carries the icon of another program (lanchat-${icon})\n")
        endif()
    endforeach()
    foreach(guid ${supported_windows})
        string(HEX "${guid}" guid_bytes)
        string(FIND "${program_bytes}" "${guid_bytes}" at)
        if(at EQUAL -1)
            string(APPEND failures "${program}.exe's manifest lacks the supportedOS {${guid}}\n")
        endif()
    endforeach()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
message(STATUS "Each program has its own icon and names Windows Vista to 11")
