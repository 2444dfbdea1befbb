# The VST3 bundle's Contents/Resources/moduleinfo.json, written by write_moduleinfo from the
# plug-in's description. The writer runs on the build machine, so a cross build compiles it with
# that machine's own compiler.
#   tolvane_add_vst3_moduleinfo(VST3_TARGET)   (after the VST3 target; adds it to the build)
function(tolvane_add_vst3_moduleinfo TARGET)
  if(CMAKE_CROSSCOMPILING)
    find_program(TOLVANE_BUILD_MACHINE_CXX NAMES c++ g++ clang++ REQUIRED)
  else()
    set(TOLVANE_BUILD_MACHINE_CXX ${CMAKE_CXX_COMPILER})
  endif()
  set(_source ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/write_moduleinfo.cpp)
  set(_writer ${PROJECT_BINARY_DIR}/build-machine/write_moduleinfo)
  add_custom_command(
    OUTPUT ${_writer}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/build-machine
    COMMAND ${TOLVANE_BUILD_MACHINE_CXX} -std=c++17 -O1 -Wall -Wextra -I${PROJECT_SOURCE_DIR} ${_source} -o ${_writer}
    DEPENDS ${_source} ${PROJECT_SOURCE_DIR}/plugin/plugin_description.hpp ${PROJECT_SOURCE_DIR}/plugin/DistrhoPluginInfo.h
    COMMENT "Building the VST3 module information writer for the build machine"
    VERBATIM)
  get_target_property(_binary_folder ${TARGET} LIBRARY_OUTPUT_DIRECTORY)
  string(REPLACE "$<0:>" "" _binary_folder "${_binary_folder}")
  get_filename_component(_resources "${_binary_folder}/../Resources" ABSOLUTE)
  set(_json ${_resources}/moduleinfo.json)
  add_custom_command(
    OUTPUT ${_json}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_resources}
    COMMAND ${_writer} ${TOLVANE_HOME_PAGE} ${_json}
    DEPENDS ${_writer}
    COMMENT "Writing the VST3 bundle's moduleinfo.json"
    VERBATIM)
  add_custom_target(${TARGET}-moduleinfo ALL DEPENDS ${_json})
endfunction()
