# tessel_vst3_module(NAME OUTPUT_DIR DIR SOURCES ... LIBS ...): a VST3 module DIR/NAME.so that
# exports ModuleEntry, ModuleExit and GetPluginFactory and nothing else. The exports live in
# tessel_bridge (a static library nothing else references), so -u pulls them in and the version
# script keeps exactly them visible.
set(TESSEL_MODULE_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/module_exports.map)

function(tessel_vst3_module name)
  cmake_parse_arguments(M "" "OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_link_libraries(${name} PRIVATE tessel_bridge ${M_LIBS})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX .so
    LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIR}
    LINK_DEPENDS ${TESSEL_MODULE_EXPORTS}
    SKIP_BUILD_RPATH ON)
  target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${TESSEL_MODULE_EXPORTS}
    -Wl,-u,ModuleEntry -Wl,-u,ModuleExit -Wl,-u,GetPluginFactory
    # Process-wide data (class list, vendor record, fonts) is made once and never freed, so
    # the module stays mapped after dlclose: a host that unloads and reloads it reuses that data,
    # and nothing is left pointing into unmapped code.
    -Wl,-z,nodelete)
  # Clang leaves the sanitizer runtimes to the executable, so a sanitized module has undefined
  # symbols by design; every other build must resolve everything at link time.
  if(NOT (CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (QUILLON_ASAN OR QUILLON_TSAN)))
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()
