# `cpack -G DEB` in the build folder makes a package that holds the three programs, their manual
# pages, the menu entry and icons and the udev rule under /usr, and names the libraries and the Qt
# platform plugins it needs. Run as:
# cmake -DCPACK=... -DDPKG_DEB=... -DBUILD_DIR=... -DOUT=... -DVERSION=... -DGUI=ON|OFF -P PackageCheck.cmake
file(REMOVE_RECURSE "${OUT}")
execute_process(COMMAND "${CPACK}" -G DEB --config "${BUILD_DIR}/CPackConfig.cmake" -B "${OUT}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}\n${output}")
endif()
file(GLOB packages "${OUT}/dk4xx-loader_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one dk4xx-loader_*.deb in ${OUT}, found ${count}\n${output}")
endif()
set(problems "")

function(expect_field field pattern)
  execute_process(COMMAND "${DPKG_DEB}" --field "${packages}" ${field} OUTPUT_VARIABLE value
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT value MATCHES "${pattern}")
    set(problems "${problems}${field} is '${value}', expected to match ${pattern}\n" PARENT_SCOPE)
  endif()
endfunction()
string(REPLACE "." "\\." version_pattern "${VERSION}")
expect_field(Package "^dk4xx-loader$")
expect_field(Version "^${version_pattern}$")
expect_field(Section "^electronics$")
expect_field(Depends "libc6 \\(>= [0-9.]+\\)")
expect_field(Depends "libstdc\\+\\+6 \\(>= [0-9.]+\\)")
set(files usr/bin/dk4xx-load usr/bin/dk4xx-target-sim usr/share/man/man1/dk4xx-load.1.gz
  usr/share/man/man1/dk4xx-target-sim.1.gz usr/lib/udev/rules.d/70-dk4xx-loader.rules)
if(GUI)
  expect_field(Depends "libqt6widgets6 \\(>= [0-9.]+\\)")
  expect_field(Depends "(^|, )qt6-qpa-plugins(,|$)")
  list(APPEND files usr/bin/dk4xx-loader usr/share/man/man1/dk4xx-loader.1.gz
    usr/share/applications/dk4xx-loader.desktop usr/share/icons/hicolor/48x48/apps/dk4xx-loader.png
    usr/share/icons/hicolor/256x256/apps/dk4xx-loader.png)
endif()

execute_process(COMMAND "${DPKG_DEB}" --contents "${packages}" OUTPUT_VARIABLE contents)
foreach(file ${files})
  if(NOT contents MATCHES " \\./${file}\n")
    string(APPEND problems "the package lacks /${file}\n")
  endif()
endforeach()
if(contents MATCHES " \\./usr/(local|lib/x86_64)")
  string(APPEND problems "files outside their Debian places:\n${contents}\n")
endif()

# The menu entry names the program where the package puts it.
if(GUI)
  execute_process(COMMAND "${DPKG_DEB}" --fsys-tarfile "${packages}"
    COMMAND tar -xOf - ./usr/share/applications/dk4xx-loader.desktop OUTPUT_VARIABLE entry)
  if(NOT entry MATCHES "\nExec=\"/usr/bin/dk4xx-loader\"\n")
    string(APPEND problems "the menu entry does not start /usr/bin/dk4xx-loader:\n${entry}\n")
  endif()
endif()

file(REMOVE_RECURSE "${OUT}")
if(problems)
  message(FATAL_ERROR "${problems}")
endif()
