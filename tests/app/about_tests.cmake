# about window and side command tests

# A stand-in viewer that records how it was started.
add_executable(argrecorder ${CMAKE_CURRENT_LIST_DIR}/argrecorder.cpp)

function(encodeur_about_test name source)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${source})
  target_link_libraries(${name} PRIVATE encodeurapp Qt6::Test)
  string(REGEX REPLACE "^tst_" "app." test ${name})
  add_test(NAME ${test} COMMAND ${name})
  set_tests_properties(${test} PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

encodeur_about_test(tst_sidecommands tst_sidecommands.cpp)
add_dependencies(tst_sidecommands argrecorder)
target_compile_definitions(tst_sidecommands PRIVATE
  ARGRECORDER_PATH="$<TARGET_FILE:argrecorder>")

encodeur_about_test(tst_aboutwindow tst_aboutwindow.cpp)

encodeur_about_test(tst_readme tst_readme.cpp)
target_compile_definitions(tst_readme PRIVATE
  README_PATH="${APP_DIR}/lisez.moi")

encodeur_about_test(tst_desktopicons tst_desktopicons.cpp)
target_compile_definitions(tst_desktopicons PRIVATE
  HICOLOR_DIR="${CMAKE_SOURCE_DIR}/app/icons/hicolor")

# The menu entry and the AppStream file list the types "Ouvrir" offers.
encodeur_about_test(tst_desktopentry tst_desktopentry.cpp)
target_compile_definitions(tst_desktopentry PRIVATE
  DESKTOP_FILE="${PROJECT_BINARY_DIR}/app/desktop/${APP_ID}.desktop"
  METAINFO_FILE="${PROJECT_BINARY_DIR}/app/desktop/${APP_ID}.metainfo.xml")
