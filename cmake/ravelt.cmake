# Helpers shared by the libraries and test suites.
#
# Every library collects its sources by globbing its own folder, so that adding a
# file pair needs no change to the build files.

# A sub-folder that holds its own CMakeLists.txt is its own target and is left out.
function(ravelt_library name dir)
  set(_root "${CMAKE_CURRENT_SOURCE_DIR}/${dir}")
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS "${_root}/*.cpp" "${_root}/*.c")
  file(GLOB_RECURSE _own LIST_DIRECTORIES false CONFIGURE_DEPENDS "${_root}/*/CMakeLists.txt")
  foreach(_file ${_own})
    get_filename_component(_sub "${_file}" DIRECTORY)
    list(FILTER _srcs EXCLUDE REGEX "^${_sub}/")
  endforeach()
  if(_srcs)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# Links a library target against its dependencies whether it ended up STATIC or INTERFACE.
function(ravelt_link name)
  get_target_property(_type ${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
endfunction()
