# Main window and program start.
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/form1.h ${CMAKE_CURRENT_LIST_DIR}/form1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filesounddialog.h ${CMAKE_CURRENT_LIST_DIR}/filesounddialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inputblocker.h ${CMAKE_CURRENT_LIST_DIR}/inputblocker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desktopnotifier.h ${CMAKE_CURRENT_LIST_DIR}/desktopnotifier.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frenchtexts.h ${CMAKE_CURRENT_LIST_DIR}/frenchtexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readmeviewer.h ${CMAKE_CURRENT_LIST_DIR}/readmeviewer.cpp
)
