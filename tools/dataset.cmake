# The program folder's data set: committed text files copied from data/, and everything
# else made by the generators in tools/dataset. Each generator writes a stamp so that a
# rebuild runs it again only when it or its inputs change.
set(TARVEL_DATASET_SRC ${CMAKE_SOURCE_DIR}/data)
set(TARVEL_FONT /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf)
set(TARVEL_STAMPS ${CMAKE_BINARY_DIR}/dataset-stamps)
file(MAKE_DIRECTORY ${TARVEL_STAMPS})

add_library(tarvel_gen_common STATIC dataset/gen_common.cpp)
target_link_libraries(tarvel_gen_common PUBLIC PkgConfig::FREETYPE PkgConfig::PNG)
foreach(tool sounds pictures models clips)
  add_executable(tarvel_gen_${tool} dataset/gen_${tool}.cpp)
  target_link_libraries(tarvel_gen_${tool} PRIVATE tarvel_gen_common)
  # the generators run at build time: keep them fast even in a sanitizer build
  target_compile_options(tarvel_gen_${tool} PRIVATE -O2)
endforeach()
target_link_libraries(tarvel_gen_clips PRIVATE tarvel_tagged_line ${CMAKE_DL_LIBS})

# Committed files: courses, the voice list and the help list, already in code page 932.
file(GLOB_RECURSE TARVEL_DATA_FILES CONFIGURE_DEPENDS RELATIVE ${TARVEL_DATASET_SRC} ${TARVEL_DATASET_SRC}/*)
set(TARVEL_DATA_OUTPUTS)
foreach(rel ${TARVEL_DATA_FILES})
  add_custom_command(OUTPUT ${TARVEL_DATA_DIR}/${rel}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${TARVEL_DATASET_SRC}/${rel} ${TARVEL_DATA_DIR}/${rel}
    DEPENDS ${TARVEL_DATASET_SRC}/${rel} VERBATIM)
  list(APPEND TARVEL_DATA_OUTPUTS ${TARVEL_DATA_DIR}/${rel})
endforeach()

add_custom_command(OUTPUT ${TARVEL_STAMPS}/sounds.stamp
  COMMAND tarvel_gen_sounds ${TARVEL_DATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TARVEL_STAMPS}/sounds.stamp
  DEPENDS tarvel_gen_sounds COMMENT "Synthesising sounds and music" VERBATIM)
add_custom_command(OUTPUT ${TARVEL_STAMPS}/pictures.stamp
  COMMAND tarvel_gen_pictures ${TARVEL_DATA_DIR} ${TARVEL_FONT}
  COMMAND ${CMAKE_COMMAND} -E touch ${TARVEL_STAMPS}/pictures.stamp
  DEPENDS tarvel_gen_pictures ${TARVEL_FONT} COMMENT "Drawing pictures and textures" VERBATIM)
add_custom_command(OUTPUT ${TARVEL_STAMPS}/models.stamp
  COMMAND tarvel_gen_models ${TARVEL_DATA_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TARVEL_STAMPS}/models.stamp
  DEPENDS tarvel_gen_models COMMENT "Writing models" VERBATIM)
set(TARVEL_STAMP_FILES ${TARVEL_STAMPS}/sounds.stamp ${TARVEL_STAMPS}/pictures.stamp ${TARVEL_STAMPS}/models.stamp)

# Voice clips through the speech stand-in when it is part of this build, else tones.
if(TARGET ZuvAquesTalk2)
  set(TARVEL_SPEECH_LIB $<TARGET_FILE:ZuvAquesTalk2>)
  set(TARVEL_SPEECH_DEP ZuvAquesTalk2)
else()
  set(TARVEL_SPEECH_LIB -)
  set(TARVEL_SPEECH_DEP)
endif()
set(TARVEL_CLIP_PARTS 12)
math(EXPR last "${TARVEL_CLIP_PARTS} - 1")
foreach(part RANGE ${last})
  add_custom_command(OUTPUT ${TARVEL_STAMPS}/clips${part}.stamp
    COMMAND ${CMAKE_COMMAND} -E env LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp
            $<TARGET_FILE:tarvel_gen_clips> ${TARVEL_DATA_DIR} ${TARVEL_DATASET_SRC}/voice/list.zxm ${TARVEL_SPEECH_LIB}
            ${part} ${TARVEL_CLIP_PARTS}
    COMMAND ${CMAKE_COMMAND} -E touch ${TARVEL_STAMPS}/clips${part}.stamp
    DEPENDS tarvel_gen_clips ${TARVEL_DATASET_SRC}/voice/list.zxm ${TARVEL_SPEECH_DEP}
    COMMENT "Speaking voice clips (${part})" VERBATIM)
  list(APPEND TARVEL_STAMP_FILES ${TARVEL_STAMPS}/clips${part}.stamp)
endforeach()

add_custom_target(tarvel_dataset ALL DEPENDS ${TARVEL_DATA_OUTPUTS} ${TARVEL_STAMP_FILES})
