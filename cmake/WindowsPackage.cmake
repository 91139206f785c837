# The zip a Windows user gets: dk4xx-loader.exe (the window) and dk4xx-load.exe (the command
# line), each static, one file to copy, and a short text on how to use them. `cpack` in
# build-windows makes it.
install(TARGETS dk4xx-loader dk4xx-load RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/windows/README-Windows.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME dk4xx-loader)
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME windows-x64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
