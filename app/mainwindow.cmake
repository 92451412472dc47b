# Main window and program start.
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/form1.h ${CMAKE_CURRENT_LIST_DIR}/form1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form1layout.h ${CMAKE_CURRENT_LIST_DIR}/form1layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/form1controls.h ${CMAKE_CURRENT_LIST_DIR}/form1controls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientarea.h ${CMAKE_CURRENT_LIST_DIR}/clientarea.cpp
  ${CMAKE_CURRENT_LIST_DIR}/messageline.h ${CMAKE_CURRENT_LIST_DIR}/messageline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optiongroupkeys.h ${CMAKE_CURRENT_LIST_DIR}/optiongroupkeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controlpalette.h ${CMAKE_CURRENT_LIST_DIR}/controlpalette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wrappingcheckbox.h ${CMAKE_CURRENT_LIST_DIR}/wrappingcheckbox.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optionbutton.h ${CMAKE_CURRENT_LIST_DIR}/optionbutton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/focusframe.h ${CMAKE_CURRENT_LIST_DIR}/focusframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plainfacebutton.h ${CMAKE_CURRENT_LIST_DIR}/plainfacebutton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optiontable.h ${CMAKE_CURRENT_LIST_DIR}/optiontable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/framecentring.h ${CMAKE_CURRENT_LIST_DIR}/framecentring.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesounddialog.h ${CMAKE_CURRENT_LIST_DIR}/filesounddialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inputblocker.h ${CMAKE_CURRENT_LIST_DIR}/inputblocker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktopnotifier.h ${CMAKE_CURRENT_LIST_DIR}/desktopnotifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frenchtexts.h ${CMAKE_CURRENT_LIST_DIR}/frenchtexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readmeviewer.h ${CMAKE_CURRENT_LIST_DIR}/readmeviewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/programend.h ${CMAKE_CURRENT_LIST_DIR}/programend.cpp
)
