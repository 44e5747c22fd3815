# LLVM's linker where it is installed: it links the test programs several times faster than
# the default one, and the build spends a large share of its time linking them.
find_program(VELMORA_LLD_PROGRAM ld.lld)
if(VELMORA_LLD_PROGRAM)
  set(velmora_lld_default ON)
else()
  set(velmora_lld_default OFF)
endif()
option(VELMORA_USE_LLD "Link with ld.lld" ${velmora_lld_default})
if(VELMORA_USE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Debug information in .dwo files beside the objects instead of in every program: each test
# program links the application's libraries, and copying their debug information into each
# of them was most of the link time. Debuggers find the .dwo files through the program. The
# sanitizer presets keep it off, so that their reports name files and lines.
option(VELMORA_SPLIT_DWARF "Keep debug information out of the linked programs (-gsplit-dwarf)" OFF)
if(VELMORA_SPLIT_DWARF)
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
  # The index of names that split objects carry for gdb was over two thirds of each debug
  # program (85 of 119 MB for one test program); lld turns it into a .gdb_index a third its
  # size, which keeps a debug build's folder about 2 GB smaller.
  if(VELMORA_USE_LLD)
    add_link_options($<$<CONFIG:Debug,RelWithDebInfo>:-Wl,--gdb-index>)
  endif()
endif()
