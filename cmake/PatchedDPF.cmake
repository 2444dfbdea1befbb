# DPF from Debian's dpf-source, copied into the build tree and mended with our own patches:
# the VST3 glue must report parameter 0 correctly after a reload, and must publish only the
# two MIDI controllers an instrument needs (so hosts keep every real parameter automatable).
set(TOLVANE_DPF_SOURCE "/usr/share/dpf" CACHE PATH "Debian's DPF sources (package dpf-source)")
set(_dpf_copy "${CMAKE_BINARY_DIR}/dpf-patched")
file(GLOB _dpf_patches "${PROJECT_SOURCE_DIR}/patches/dpf-*.patch")
set(_dpf_stamp_text "")
foreach(_patch ${_dpf_patches})
  file(SHA256 "${_patch}" _sum)
  string(APPEND _dpf_stamp_text "${_patch} ${_sum}\n")
endforeach()

if(NOT EXISTS "${TOLVANE_DPF_SOURCE}/cmake/DPF-plugin.cmake")
  message(FATAL_ERROR "DPF not found in ${TOLVANE_DPF_SOURCE}: install Debian's dpf-source")
endif()

set(_dpf_stamp "${_dpf_copy}/.tolvane-patches")
set(_old_stamp "")
if(EXISTS "${_dpf_stamp}")
  file(READ "${_dpf_stamp}" _old_stamp)
endif()
if(NOT _old_stamp STREQUAL _dpf_stamp_text)
  file(REMOVE_RECURSE "${_dpf_copy}")
  file(COPY "${TOLVANE_DPF_SOURCE}/" DESTINATION "${_dpf_copy}")
  foreach(_patch ${_dpf_patches})
    execute_process(COMMAND patch -p1 --forward --quiet -i "${_patch}"
                    WORKING_DIRECTORY "${_dpf_copy}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Could not apply ${_patch} to DPF")
    endif()
  endforeach()
  file(WRITE "${_dpf_stamp}" "${_dpf_stamp_text}")
endif()

add_subdirectory("${_dpf_copy}" "${CMAKE_BINARY_DIR}/dpf" EXCLUDE_FROM_ALL)
