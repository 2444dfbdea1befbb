# Windows Release binaries ship without their debug sections: after linking, the debug
# information moves to debug-symbols/<file>.debug in the build folder (the binary names it in a
# debug link, for a debugger) and the binary is stripped.
#   tolvane_split_debug_info(TARGET)
function(tolvane_split_debug_info TARGET)
  if(NOT WIN32 OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "No objcopy to split the debug information of ${TARGET}")
  endif()
  set(_folder ${PROJECT_BINARY_DIR}/debug-symbols)
  set(_debug ${_folder}/$<TARGET_FILE_NAME:${TARGET}>.debug)
  add_custom_command(TARGET ${TARGET} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_folder}
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${TARGET}> ${_debug}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${_debug} $<TARGET_FILE:${TARGET}>
    VERBATIM)
endfunction()
