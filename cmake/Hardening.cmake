# The helper holds cap_net_raw and reads what the network sends; the program
# parses what servers answer. Both are built hardened in every build, not
# only in the package's: a stack protector and checked buffer calls for all
# code (the libraries they are made of included), position-independent
# executables, and a relocation table that is resolved at start and then
# made read-only.
#
# FORTIFY needs an optimizing build; a Debug build goes without it rather
# than with a warning.
add_compile_options(-fstack-protector-strong
                    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)

# netsonde_hardened_program(<target> [PIE_SOURCES <library>...]): links
# <target> as a position-independent executable; the code of <target> and of
# the libraries named is compiled as such. Code that uses Qt is compiled
# -fPIC instead, which Qt demands and which serves a PIE as well.
function(netsonde_hardened_program target)
  cmake_parse_arguments(PARSE_ARGV 1 HARDEN "" "" "PIE_SOURCES")
  target_link_options(${target} PRIVATE -pie)
  foreach(t IN LISTS HARDEN_PIE_SOURCES)
    target_compile_options(${t} PRIVATE -fPIE)
  endforeach()
endfunction()
