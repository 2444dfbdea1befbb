# The plug-in's identity as plugin/plugin_description.hpp declares it, for what the build writes
# beside the code (the project's version, version resources, the installer); read before
# project(), so that the version is kept in that one place:
#   TOLVANE_VERSION (0.2.2), TOLVANE_NAME, TOLVANE_MAKER, TOLVANE_DESCRIPTION, TOLVANE_COPYRIGHT
file(READ "${CMAKE_CURRENT_LIST_DIR}/../plugin/plugin_description.hpp" _tolvane_description)
if(NOT _tolvane_description MATCHES
   "PLUGIN_VERSION_MAJOR = ([0-9]+), PLUGIN_VERSION_MINOR = ([0-9]+), PLUGIN_VERSION_MICRO = ([0-9]+)")
  message(FATAL_ERROR "plugin/plugin_description.hpp declares no version")
endif()
set(TOLVANE_VERSION "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
foreach(_field NAME MAKER DESCRIPTION)
  if(NOT _tolvane_description MATCHES "PLUGIN_${_field} = \"([^\"]*)\"")
    message(FATAL_ERROR "plugin/plugin_description.hpp declares no PLUGIN_${_field}")
  endif()
  set(TOLVANE_${_field} "${CMAKE_MATCH_1}")
endforeach()
set(TOLVANE_COPYRIGHT "Copyright © 2027 ${TOLVANE_MAKER}")
