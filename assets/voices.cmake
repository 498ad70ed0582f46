# Voice messages: every line "file|text" of voices.txt becomes
# ${CMAKE_BINARY_DIR}/assets/Sound/<file>, spoken by espeak-ng's Czech voice,
# so the program finds them as AppDir + "Sound/" once the folder is copied or
# installed beside it.
set(IMEALTOR_VOICE_LIST ${CMAKE_CURRENT_LIST_DIR}/voices.txt)
set(IMEALTOR_SOUND_DIR ${CMAKE_BINARY_DIR}/assets/Sound)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${IMEALTOR_VOICE_LIST})

find_program(ESPEAK_NG espeak-ng)
if(NOT ESPEAK_NG)
  message(WARNING "espeak-ng not found: the voice messages are not made (scripts/install-deps installs it)")
  return()
endif()

file(STRINGS ${IMEALTOR_VOICE_LIST} voice_lines ENCODING UTF-8)
set(voice_files)
foreach(line IN LISTS voice_lines)
  if(line MATCHES "^[ \t]*(#|$)")
    continue()
  endif()
  if(NOT line MATCHES "^([^|]+)\\|(.+)$")
    message(FATAL_ERROR "voices.txt: not a \"file|text\" line: ${line}")
  endif()
  set(voice_file ${IMEALTOR_SOUND_DIR}/${CMAKE_MATCH_1})
  set(voice_text "${CMAKE_MATCH_2}")
  add_custom_command(
    OUTPUT ${voice_file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${IMEALTOR_SOUND_DIR}
    COMMAND ${ESPEAK_NG} -v cs -w ${voice_file} "${voice_text}"
    DEPENDS ${IMEALTOR_VOICE_LIST}
    COMMENT "Voice ${CMAKE_MATCH_1}"
    VERBATIM)
  list(APPEND voice_files ${voice_file})
endforeach()

add_custom_target(imealtor_voices ALL DEPENDS ${voice_files})
install(DIRECTORY ${IMEALTOR_SOUND_DIR} DESTINATION .)
