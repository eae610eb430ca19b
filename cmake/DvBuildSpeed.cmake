# What keeps the build short as the code grows: the fastest linker installed,
# debug information kept out of the objects the linker reads, and unity
# builds of the libraries (DV_UNITY=OFF turns them off, for example to find
# which file a compile error really comes from).
include(CheckLinkerFlag)

foreach(_ld mold lld)
  check_linker_flag(CXX "-fuse-ld=${_ld}" DV_HAS_LD_${_ld})
  if(DV_HAS_LD_${_ld})
    add_link_options("-fuse-ld=${_ld}")
    message(STATUS "Linking with ${_ld}")
    break()
  endif()
endforeach()

# Debug information in .dwo files beside the objects: smaller objects, faster
# links. gdb reads them from there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options("$<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf>")
endif()

option(DV_UNITY "Build each library as a few combined translation units" ON)
set(DV_UNITY_BATCH 8 CACHE STRING "Source files per combined translation unit")
