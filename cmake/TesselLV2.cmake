# tessel_lv2_module(NAME OUTPUT_NAME FILE OUTPUT_DIR DIR SOURCES ... LIBS ...): an LV2 shared
# object DIR/FILE.so that exports lv2_descriptor and nothing else. The export lives in tessel_lv2
# (a static library nothing else references), so -u pulls it in and the version script keeps
# exactly it visible. --as-needed records only the libraries the object really calls: the
# framework's link interface carries more than the DSP uses.
set(TESSEL_LV2_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/lv2_exports.map)

function(tessel_lv2_module name)
  cmake_parse_arguments(M "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE tessel_lv2 ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX .so
    OUTPUT_NAME ${M_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    LINK_DEPENDS ${TESSEL_LV2_EXPORTS}
    SKIP_BUILD_RPATH ON)
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${TESSEL_LV2_EXPORTS}
    -Wl,-u,lv2_descriptor
    -Wl,--as-needed
    # As for the VST3 module: the registered descriptors are never freed, so the object stays
    # mapped after dlclose and a host that reloads it finds them valid.
    -Wl,-z,nodelete)
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QUILLON_ASAN OR QUILLON_TSAN)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
