# About window and icons, and what both windows share.
list(APPEND APP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/form2.h ${CMAKE_CURRENT_LIST_DIR}/form2.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printedlines.h ${CMAKE_CURRENT_LIST_DIR}/printedlines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/accessibility.h ${CMAKE_CURRENT_LIST_DIR}/accessibility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/activationwatch.h ${CMAKE_CURRENT_LIST_DIR}/activationwatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/screencentre.h ${CMAKE_CURRENT_LIST_DIR}/screencentre.cpp
  ${CMAKE_CURRENT_LIST_DIR}/serifface.h ${CMAKE_CURRENT_LIST_DIR}/serifface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commandbutton.h ${CMAKE_CURRENT_LIST_DIR}/commandbutton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/appicons.h ${CMAKE_CURRENT_LIST_DIR}/appicons.cpp
)
list(APPEND APP_RESOURCES ${CMAKE_CURRENT_LIST_DIR}/icons.qrc)
