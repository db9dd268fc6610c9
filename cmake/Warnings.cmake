# NETSONDE_WERROR turns every warning into an error, and holds the program's
# own layers (app/, net/, platform/), the tests and the benchmarks to -Wshadow
# and -Wconversion as well: a shadowed name or a silent narrowing in code
# that handles lengths and addresses is worth stopping the build for, and a
# test that narrows silently may check another value than it means to.
option(NETSONDE_WERROR "Warnings are errors; the project's own targets also get -Wshadow -Wconversion" OFF)
if(NETSONDE_WERROR)
  add_compile_options(-Werror)
endif()

# netsonde_strict_warnings(<folder>...): -Wshadow -Wconversion for every
# target defined in those folders and below, when NETSONDE_WERROR is on.
# clang's -Wconversion also takes in the sign conversions that GCC leaves to
# -Wsign-conversion; both compilers hold the code to the same set.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(_netsonde_same_as_gcc -Wno-sign-conversion)
endif()
function(netsonde_strict_warnings)
  if(NOT NETSONDE_WERROR)
    return()
  endif()
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
        target_compile_options(${target} PRIVATE -Wshadow -Wconversion ${_netsonde_same_as_gcc})
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    netsonde_strict_warnings(${subdirs})
  endforeach()
endfunction()
