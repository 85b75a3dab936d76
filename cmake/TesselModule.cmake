# tessel_exporting_module(NAME OUTPUT_NAME FILE OUTPUT_DIR DIR EXPORTS MAP SYMBOLS ... SOURCES ...
# LIBS ...): a plug-in shared object DIR/FILE.so whose dynamic symbol table holds exactly SYMBOLS.
# The exports live in static libraries nothing else references, so -u pulls them in and the
# version script MAP keeps exactly them visible.
function(tessel_exporting_module name)
  cmake_parse_arguments(M "" "OUTPUT_NAME;OUTPUT_DIR;EXPORTS" "SYMBOLS;SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX .so
    OUTPUT_NAME ${M_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    LINK_DEPENDS ${M_EXPORTS}
    SKIP_BUILD_RPATH ON)
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${name} PRIVATE -Wl,--version-script=${M_EXPORTS}
    # Process-wide data (class list, vendor record, fonts, descriptors) is made once and never
    # freed, so the module stays mapped after dlclose: a host that unloads and reloads it reuses
    # that data, and nothing is left pointing into unmapped code.
    -Wl,-z,nodelete)
  foreach(symbol ${M_SYMBOLS})
    target_link_options(${name} PRIVATE -Wl,-u,${symbol})
  endforeach()
  # Clang leaves the sanitizer runtimes to the executable, so a sanitized module has undefined
  # symbols by design; every other build must resolve everything at link time.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QUILLON_ASAN OR QUILLON_TSAN)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

# tessel_vst3_module(NAME OUTPUT_DIR DIR SOURCES ... LIBS ...): a VST3 module DIR/NAME.so that
# exports ModuleEntry, ModuleExit and GetPluginFactory (from tessel_bridge) and nothing else.
set(TESSEL_MODULE_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/module_exports.map)

function(tessel_vst3_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  tessel_exporting_module(${name} OUTPUT_NAME ${name} OUTPUT_DIR ${M_OUTPUT_DIR}
    EXPORTS ${TESSEL_MODULE_EXPORTS} SYMBOLS ModuleEntry ModuleExit GetPluginFactory
    SOURCES ${M_SOURCES} LIBS tessel_bridge ${M_LIBS})
endfunction()
