# DPF from Debian's dpf-source, copied into the build tree and mended with our own patches
# (patches/dpf-*.patch): the VST3 glue must report parameter 0 correctly after a reload, keep the
# parameter ids hosts saved, and publish only the MIDI controllers the instrument hears (so hosts
# keep every real parameter automatable), among others.
set(TOLVANE_DPF_SOURCE "/usr/share/dpf" CACHE PATH "Debian's DPF sources (package dpf-source)")
if(NOT EXISTS "${TOLVANE_DPF_SOURCE}/cmake/DPF-plugin.cmake")
  message(FATAL_ERROR "DPF not found in ${TOLVANE_DPF_SOURCE}: install Debian's dpf-source")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/PatchedCopy.cmake)
tolvane_patched_copy("${TOLVANE_DPF_SOURCE}" "${CMAKE_BINARY_DIR}/dpf-patched" dpf-)
add_subdirectory("${CMAKE_BINARY_DIR}/dpf-patched" "${CMAKE_BINARY_DIR}/dpf" EXCLUDE_FROM_ALL)
