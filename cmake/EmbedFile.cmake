# tessel_embed_file(TARGET SYMBOL FILE): links the bytes of FILE into TARGET as the read-only
# array SYMBOL (hidden) with its length in SYMBOL_size. The assembler copies the file at build
# time (.incbin), so neither its path nor the build tree ends up in the binary's data, and a
# changed file rebuilds the object.
function(tessel_embed_file target symbol file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "embedded file ${file} is missing (install the package that ships it)")
  endif()
  file(SIZE ${file} bytes)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cc)
  set(TESSEL_EMBED_SYMBOL ${symbol})
  set(TESSEL_EMBED_FILE ${file})
  configure_file(${TESSEL_EMBED_TEMPLATE} ${out} @ONLY)
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${target} PRIVATE ${out})
  message(STATUS "embedding ${file} as ${symbol} (${bytes} bytes)")
endfunction()
set(TESSEL_EMBED_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/embed_file.cc.in)
