# The card reader's protocol, the voice file choice and the buzzer trains:
# code without widgets that the issuing screen calls, kept in a library of its
# own so that its tests need no screen.
add_library(imealtor_reader STATIC
  ${CMAKE_CURRENT_LIST_DIR}/reader_protocol.cpp ${CMAKE_CURRENT_LIST_DIR}/reader_protocol.h
  ${CMAKE_CURRENT_LIST_DIR}/sound.cpp ${CMAKE_CURRENT_LIST_DIR}/sound.h
)
set_target_properties(imealtor_reader PROPERTIES AUTOMOC ON)
target_include_directories(imealtor_reader PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(imealtor_reader PUBLIC imealtor_platform Qt6::Core)
# The issuing screen calls into it.
if(TARGET imealtor_app)
  target_link_libraries(imealtor_app PUBLIC imealtor_reader)
endif()
