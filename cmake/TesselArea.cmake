# tessel_area_library(NAME DEPS...): a static library of every .cc in the calling folder and in its
# detail/ folder (what the area keeps to itself), or an interface library while the folder has none
# yet, with include paths rooted at src/.
function(tessel_area_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/detail/*.cc)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${QUILLON_SRC})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${QUILLON_SRC})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
