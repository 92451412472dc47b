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
include(CPack)
