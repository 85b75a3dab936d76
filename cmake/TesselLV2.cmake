# tessel_lv2_module(NAME OUTPUT_NAME FILE OUTPUT_DIR DIR SOURCES ... LIBS ...): an LV2 shared
# object DIR/FILE.so that exports lv2_descriptor (from tessel_lv2) and nothing else.
# tessel_lv2_ui_module(...): the same for a UI's shared object, which exports lv2ui_descriptor
# (from tessel_lv2_ui). --as-needed records only the libraries the object really calls: the
# framework's link interface carries more than the DSP uses.
include(TesselModule)
set(TESSEL_LV2_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/lv2_exports.map)
set(TESSEL_LV2_UI_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/lv2ui_exports.map)

function(tessel_lv2_object name exports symbol glue)
  cmake_parse_arguments(M "" "OUTPUT_NAME;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  tessel_exporting_module(${name} OUTPUT_NAME ${M_OUTPUT_NAME} OUTPUT_DIR ${M_OUTPUT_DIR}
    EXPORTS ${exports} SYMBOLS ${symbol} SOURCES ${M_SOURCES} LIBS ${glue} ${M_LIBS})
  target_link_options(${name} PRIVATE -Wl,--as-needed)
endfunction()

function(tessel_lv2_module name)
  tessel_lv2_object(${name} ${TESSEL_LV2_EXPORTS} lv2_descriptor tessel_lv2 ${ARGN})
endfunction()

function(tessel_lv2_ui_module name)
  tessel_lv2_object(${name} ${TESSEL_LV2_UI_EXPORTS} lv2ui_descriptor tessel_lv2_ui ${ARGN})
endfunction()
