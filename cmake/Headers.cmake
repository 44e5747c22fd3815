# Exposes a library's source folder to its users under a prefix (#include "<prefix>/x.h")
# without exposing the folder above it: a folder of the build tree holds a single link
# named <prefix> to the sources, and only that folder becomes the include directory.
#   velmora_prefixed_headers(<target> <prefix> <source folder>)
function(velmora_prefixed_headers target prefix dir)
  set(root ${CMAKE_BINARY_DIR}/include/${prefix})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${dir} ${root}/${prefix} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()
