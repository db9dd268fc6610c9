# NETSONDE_SANITIZE=address,undefined (or thread) instruments every target,
# the program, the ICMP helper, the tests and the benchmarks alike, so that a
# report always comes with the frames that caused it. Use a build folder of
# its own: the instrumented objects do not mix with plain ones.
set(NETSONDE_SANITIZE "" CACHE STRING "Sanitizers for every target: address,undefined or thread")
if(NETSONDE_SANITIZE)
  if(NOT NETSONDE_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "NETSONDE_SANITIZE: use address,undefined or thread, not '${NETSONDE_SANITIZE}'")
  endif()
  add_compile_options(-fsanitize=${NETSONDE_SANITIZE} -fno-omit-frame-pointer)
  add_compile_definitions(NETSONDE_SANITIZED)
  add_link_options(-fsanitize=${NETSONDE_SANITIZE})
endif()
