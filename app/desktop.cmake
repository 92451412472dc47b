# The desktop's view of the installed program: a command in bin/, the menu
# entry, the icons of the hicolor theme and the AppStream file, all named
# after APP_ID.
set(APP_LICENSE GPL-3.0-or-later)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/encodeur-mp3.desktop.in
               ${CMAKE_CURRENT_BINARY_DIR}/desktop/${APP_ID}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/desktop/encodeur-mp3.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/desktop/${APP_ID}.metainfo.xml @ONLY)

# bin/encodeur-mp3 is a relative link, so the installed tree can move (a
# package's staging folder, DESTDIR). The program finds its folder through
# the link (/proc/self/exe is the real file).
file(RELATIVE_PATH APP_LINK_TARGET /prefix/bin /prefix/${APP_INSTALL_DIR}/encodeur-mp3)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/desktop/bin)
file(CREATE_LINK ${APP_LINK_TARGET} ${CMAKE_CURRENT_BINARY_DIR}/desktop/bin/encodeur-mp3 SYMBOLIC)

install(FILES ${CMAKE_CURRENT_BINARY_DIR}/desktop/bin/encodeur-mp3 DESTINATION bin)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/desktop/${APP_ID}.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/desktop/${APP_ID}.metainfo.xml DESTINATION share/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/hicolor/${size}x${size}/main.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${APP_ID}.png)
endforeach()
