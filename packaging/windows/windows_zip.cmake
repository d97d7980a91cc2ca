# The zip for Windows users: the programs built for Windows and README.txt, all at the
# top of the archive. Only the files of the component below go in, whatever install
# rules the rest of the build has.
set(WINDOWS_ZIP_COMPONENT windows_zip)
foreach(program Client framer Server)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION . COMPONENT ${WINDOWS_ZIP_COMPONENT})
    endif()
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/README.txt DESTINATION . COMPONENT ${WINDOWS_ZIP_COMPONENT})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lanchat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME lanchat-${PROJECT_VERSION}-windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${WINDOWS_ZIP_COMPONENT};/")
# The same bytes from every build of one commit (packaging/windows/reproducible_zip.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/reproducible_zip.cmake)
set(CPACK_CHAT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
include(CPack)
