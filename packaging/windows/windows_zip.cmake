# The zip for Windows users: one folder lanchat-<version>-windows-x64 with the
# programs built for Windows (stripped), README.txt, the licence and the notices of
# the libraries linked into the programs. Only the files of the component below go
# in, whatever install rules the rest of the build has.
set(WINDOWS_ZIP_COMPONENT windows_zip)
# strip writes the time of day into a PE file's header unless SOURCE_DATE_EPOCH says
# otherwise: 0 here, as the linker leaves it (--no-insert-timestamp), for the programs
# only; the zip's own times come from reproducible_zip.cmake.
install(CODE "set(CHAT_EPOCH_BEFORE_STRIP \"\$ENV{SOURCE_DATE_EPOCH}\")\nset(ENV{SOURCE_DATE_EPOCH} 0)"
        COMPONENT ${WINDOWS_ZIP_COMPONENT})
foreach(program Client framer Server)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT ${WINDOWS_ZIP_COMPONENT})
    endif()
endforeach()
install(CODE "if(CHAT_EPOCH_BEFORE_STRIP)\n  set(ENV{SOURCE_DATE_EPOCH} \"\${CHAT_EPOCH_BEFORE_STRIP}\")\nelse()\n  unset(ENV{SOURCE_DATE_EPOCH})\nendif()"
        COMPONENT ${WINDOWS_ZIP_COMPONENT})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION . COMPONENT ${WINDOWS_ZIP_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT ${WINDOWS_ZIP_COMPONENT})

# The libraries' own licences travel with the programs that hold them: the copyright
# statements of the Debian packages they come from, which hold every licence text
# they name but the GPL's, which Debian keeps once for all packages.
set(CHAT_LIBRARY_NOTICES
    "/usr/share/doc/mingw-w64-common/copyright=mingw-w64.txt"
    "/usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright=gcc-runtime.txt"
    "/usr/share/common-licenses/GPL-3=GPL-3.txt")
install(FILES ${CMAKE_CURRENT_LIST_DIR}/THIRD-PARTY-NOTICES.txt DESTINATION licenses
        COMPONENT ${WINDOWS_ZIP_COMPONENT})
foreach(notice IN LISTS CHAT_LIBRARY_NOTICES)
    string(REPLACE "=" ";" notice "${notice}")
    list(GET notice 0 source)
    list(GET notice 1 name)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: the Windows programs cannot go out without the notices of the "
                            "libraries linked into them (Debian's mingw-w64 packages install it)")
    endif()
    install(FILES ${source} DESTINATION licenses RENAME ${name} COMPONENT ${WINDOWS_ZIP_COMPONENT})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lanchat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME lanchat-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${WINDOWS_ZIP_COMPONENT};/")
# The same bytes from every build of one commit (packaging/windows/reproducible_zip.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.cmake)
set(CPACK_CHAT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
