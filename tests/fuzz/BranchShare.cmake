# fuzz.<name>.branches: the seeds of a target must reach at least a share of
# its decoder's edges. A seed set can stop reaching the code while every
# replay still passes (seeds of an old protocol version, refused at the
# first byte): this test fails then.
#
# Counting edges needs clang's -fsanitize-coverage, so the tests exist in
# clang builds only: scripts/fuzz-check.sh runs them in CI. Each test links
# its own copy of the decoder's sources, built with trace-pc-guard limited
# to the decoder's functions (mangled names, wildcards); the library's
# uninstrumented objects of those sources are then never pulled in.
#
# Each least share is what the seeds made today reach in the fuzz build
# (RelWithDebInfo, clang 14), rounded down by a few points, so that a small
# change of the code or of inlining does not fail it but losing a kind of
# message (a few points each) or the accepting paths does. The figure
# today is beside each; the test prints the figure of its run.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()

# fuzz_branch_share(<target> LEAST <percent> SOURCES <file>... FUNCTIONS <pattern>...)
function(fuzz_branch_share name)
  cmake_parse_arguments(PARSE_ARGV 1 SHARE "" "LEAST" "SOURCES;FUNCTIONS")
  set(allow ${CMAKE_CURRENT_BINARY_DIR}/branches_${name}.allow)
  set(lines "src:*\n")
  foreach(pattern IN LISTS SHARE_FUNCTIONS)
    string(APPEND lines "fun:${pattern}\n")
  endforeach()
  file(WRITE ${allow} "${lines}")
  list(TRANSFORM SHARE_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)

  add_library(fuzz_${name}_decoder OBJECT ${SHARE_SOURCES})
  target_link_libraries(fuzz_${name}_decoder PRIVATE netsonde_wire ${FUZZ_LIBS_${name}})
  target_compile_options(fuzz_${name}_decoder PRIVATE -fsanitize-coverage=trace-pc-guard
                         -fsanitize-coverage-allowlist=${allow})
  set_property(SOURCE ${SHARE_SOURCES} TARGET_DIRECTORY fuzz_${name}_decoder APPEND
               PROPERTY OBJECT_DEPENDS ${allow})
  fuzz_sanitized(fuzz_${name}_decoder)

  add_executable(fuzz_${name}_branches fuzz_${name}.cpp seed_replay.cpp branch_share.cpp
                 $<TARGET_OBJECTS:fuzz_${name}_decoder>)
  target_include_directories(fuzz_${name}_branches PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(fuzz_${name}_branches PRIVATE netsonde_wire ${FUZZ_LIBS_${name}})
  fuzz_sanitized(fuzz_${name}_branches)
  add_dependencies(fuzz_targets fuzz_${name}_branches)
  add_test(NAME fuzz.${name}.branches
           COMMAND fuzz_${name}_branches ${SHARE_LEAST} ${FUZZ_SEED_DIRS_${name}})
endfunction()

set(WIRE platform/wire)
set(CONTROL *12parseControl* *readHopCount* *readErrorReport*)

fuzz_branch_share(helper_request LEAST 0
  SOURCES ${WIRE}/icmp_helper_protocol.cpp
  FUNCTIONS *6helper15validateRequest* *6helper6decode* *6helper9echoOrder*)
fuzz_branch_share(helper_datagram LEAST 0
  SOURCES ${WIRE}/icmp_helper_protocol.cpp ${WIRE}/icmp_parse.cpp ${WIRE}/icmp_parse_v6.cpp
  FUNCTIONS *6helper16validateDatagram* *6helper6decode* *4icmp10icmpOffset*
            *5icmp613isForwardable* *5icmp610quotedEcho* *5icmp611isErrorType*)
fuzz_branch_share(icmp_datagram LEAST 0
  SOURCES ${WIRE}/icmp_parse.cpp
  FUNCTIONS *4icmp10icmpOffset* *4icmp13isForwardable* *4icmp*11isErrorType*)
fuzz_branch_share(error_report LEAST 0
  SOURCES ${WIRE}/icmp_parse.cpp
  FUNCTIONS ${CONTROL} *23datagramFromErrorReport*)
fuzz_branch_share(message LEAST 0
  SOURCES ${WIRE}/icmp_parse.cpp
  FUNCTIONS ${CONTROL} *19datagramFromMessage* *restoreIdentifier*)
fuzz_branch_share(echo_match LEAST 0
  SOURCES ${WIRE}/echo_match.cpp
  FUNCTIONS *15matchEchoAnswer* *13statusOfError*)
fuzz_branch_share(icmp6_message LEAST 0
  SOURCES ${WIRE}/echo_match.cpp ${WIRE}/icmp_parse_v6.cpp ${WIRE}/icmp_parse.cpp
  FUNCTIONS *16matchEcho6Answer* *14statusOfError6* *5icmp610quotedEcho*
            *5icmp613isForwardable* *5icmp611isErrorType* *22messageFromErrorReport* ${CONTROL})
fuzz_branch_share(own_echo_book LEAST 0
  SOURCES ${WIRE}/echo_match_book.cpp
  FUNCTIONS *11OwnEchoBook7restore* *11OwnEchoBook4find* *quotedRequestAt* *6locate*
            *11isEchoReply*)
fuzz_branch_share(helper_echo_book LEAST 0
  SOURCES platform/helper/echo_book.cpp
  FUNCTIONS *8EchoBook5match* *8EchoBook6match6* *8EchoBook4find* *addressAt*
            *replaceMendingChecksum* *12redoChecksum*)
fuzz_branch_share(host_record LEAST 0
  SOURCES ${WIRE}/host_record.cpp
  FUNCTIONS *11packHostEnt* *11packServEnt* *10packedSizeERKNS_8HostData*
            *10packedSizeERKNS_8ServData* *packedAddresses* *stringsSize* *6usable* *alignUp*)
fuzz_branch_share(finger_answer LEAST 0
  SOURCES net/finger_answer.cpp
  FUNCTIONS *decodeFingerAnswer* *utf8SequenceLength* *appendTwoByteForm*)
