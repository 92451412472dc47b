# What the tests of the window's core (tests/core) and of the windows
# (tests/app) share: the stub encoder and its application folder, the fake
# window and encoder process, a lock held by another process, the scripted
# "Ouvrir" dialog, the wait on the event loop, and (header only, for
# tests/app) the main window over the stub and the program itself started
# over it.

# A stand-in encoder that logs how it was started and writes the progress
# lines it is asked for.
add_executable(stubencoder ${CMAKE_CURRENT_LIST_DIR}/stubencoder.cpp)
target_link_libraries(stubencoder PRIVATE contract)

add_library(windowsupport STATIC
  ${CMAKE_CURRENT_LIST_DIR}/stubfolder.h ${CMAKE_CURRENT_LIST_DIR}/stubfolder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fakewindow.h
  ${CMAKE_CURRENT_LIST_DIR}/fakeencoderprocess.h
  ${CMAKE_CURRENT_LIST_DIR}/scripteddialog.h
  ${CMAKE_CURRENT_LIST_DIR}/waitfor.h
  ${CMAKE_CURRENT_LIST_DIR}/lockholder.h
  ${CMAKE_CURRENT_LIST_DIR}/stubwindow.h
  ${CMAKE_CURRENT_LIST_DIR}/stubprogram.h
  ${CMAKE_CURRENT_LIST_DIR}/stalesocket.h
)
target_include_directories(windowsupport PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(windowsupport PUBLIC encodeurcore)
target_compile_definitions(windowsupport PRIVATE STUB_ENCODER="$<TARGET_FILE:stubencoder>")
add_dependencies(windowsupport stubencoder)
