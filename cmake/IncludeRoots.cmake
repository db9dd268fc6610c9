# Each library is compiled against an include root of its own, which holds
# only its own headers. A library sees another's headers only by linking it,
# so an include that reaches up a layer (net/ including app/, say) fails to
# compile instead of slipping through.
#
# netsonde_include_root(<target> <PUBLIC|INTERFACE> <prefix> <source folder>
#                       [FILES <header>...])
# makes <build>/include-roots/<target>/<prefix> point at <source folder>, or,
# with FILES, at just those headers of it, and puts that root on <target>.
function(netsonde_include_root target scope prefix folder)
  cmake_parse_arguments(PARSE_ARGV 4 ROOT "" "" "FILES")
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${prefix} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(ROOT_FILES)
    file(REMOVE_RECURSE ${root}/${prefix})
    file(MAKE_DIRECTORY ${root}/${prefix})
    foreach(header IN LISTS ROOT_FILES)
      get_filename_component(name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${prefix}/${name} SYMBOLIC)
    endforeach()
  else()
    file(CREATE_LINK ${folder} ${root}/${prefix} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()
