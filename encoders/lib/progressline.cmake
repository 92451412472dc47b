# The progress line format, shared by the encoders, the window's core and the
# test stub. Plain C++, no Qt; built whether or not the encoders are.
add_library(progressline STATIC
  ${CMAKE_CURRENT_LIST_DIR}/progressline.h
  ${CMAKE_CURRENT_LIST_DIR}/progressline.cpp
)
target_include_directories(progressline PUBLIC ${CMAKE_CURRENT_LIST_DIR})
set_target_properties(progressline PROPERTIES POSITION_INDEPENDENT_CODE ON)
