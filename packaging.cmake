# A Debian package of what `cmake --install` lays out, under /usr:
#   cd build && cpack -G DEB
# Its dependencies come from the libraries the programs link
# (dpkg-shlibdeps); the programs a window starts and the French texts of
# Qt's dialogs are recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME encodeur-mp3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "French desktop front end for MP3 encoders, with two encoders")
set(CPACK_PACKAGE_DESCRIPTION
    "Encodeur MP3 turns WAV and AIFF files into MP3 files. Its window, in\n\
French, sets the bitrate, the encoder, the priority, mono or stereo and CRC,\n\
then encodes the chosen file with one of its two encoder programs, built on\n\
libmp3lame and libsndfile.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Encodeur MP3 maintainers <maintainers@encodeurmp3.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-translations-l10n, fonts-liberation | fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# What Debian asks of a package's documents, installed by `cmake --install`
# as well: the machine-readable copyright file, the changelog (a version
# without a Debian revision is a native package: changelog.gz) and the
# manual pages, in French like the programs and in the main section so
# that every user finds them; gzip-compressed at the highest level, without
# a name or a time.
find_program(GZIP_PROGRAM gzip REQUIRED)
function(encodeur_gzip source output)
  cmake_path(GET output PARENT_PATH folder)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${GZIP_PROGRAM} -9n -c ${source} OUTPUT_FILE ${output} COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

set(PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/packaging)
set(DOC_INSTALL_DIR share/doc/${CPACK_PACKAGE_NAME})
file(STRINGS ${PACKAGING_DIR}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not version ${PROJECT_VERSION}")
endif()
encodeur_gzip(${PACKAGING_DIR}/changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${DOC_INSTALL_DIR})
install(FILES ${PACKAGING_DIR}/lintian-overrides DESTINATION share/lintian/overrides RENAME ${CPACK_PACKAGE_NAME})

set(manual_pages)
if(ENCODEUR_WITH_APP)
  list(APPEND manual_pages encodeur-mp3)
endif()
if(ENCODEUR_WITH_ENCODERS)
  # Not on PATH: named after the package's command, as its helpers are.
  list(APPEND manual_pages encodeur-mp3-BladeEnc encodeur-mp3-Plugger)
endif()
foreach(page ${manual_pages})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  encodeur_gzip(${CMAKE_BINARY_DIR}/man/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1.gz DESTINATION share/man/man1)
endforeach()

# strip keeps the compiler's notes (.comment, .note), which a Debian
# package's programs do not carry (dh_strip removes them as well).
set(stripped_programs)
if(ENCODEUR_WITH_APP)
  list(APPEND stripped_programs encodeur-mp3)
endif()
if(ENCODEUR_WITH_ENCODERS)
  list(APPEND stripped_programs Bladenc/BladeEnc Plugger/Plugger)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${stripped_programs})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${APP_INSTALL_DIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
