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
# message (a few points each) or the accepting paths does. Today's figure
# is above each; the test prints that of its run. Where the share is low,
# the rest is mostly inlined library code (hash maps, vectors) that no
# input steers.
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
  # No sanitizer here: its checks would add edges that no sound input takes.
  set_target_properties(fuzz_${name}_decoder PROPERTIES AUTOMOC OFF AUTORCC OFF AUTOUIC OFF)

  add_executable(fuzz_${name}_branches fuzz_${name}.cpp ${FUZZ_SOURCES_${name}} seed_replay.cpp
                 branch_share.cpp $<TARGET_OBJECTS:fuzz_${name}_decoder>)
  target_include_directories(fuzz_${name}_branches PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(fuzz_${name}_branches PRIVATE netsonde_wire ${FUZZ_LIBS_${name}})
  fuzz_sanitized(fuzz_${name}_branches)
  add_dependencies(fuzz_targets fuzz_${name}_branches)
  add_test(NAME fuzz.${name}.branches
           COMMAND fuzz_${name}_branches ${SHARE_LEAST} ${FUZZ_SEED_DIRS_${name}})
endfunction()

set(WIRE platform/wire)
set(CONTROL *12parseControl* *readHopCount* *readErrorReport*)

# 77.4 %, 24 of 31 edges; the version 2 seeds reached 9.7 %
fuzz_branch_share(helper_request LEAST 70
  SOURCES ${WIRE}/icmp_helper_protocol.cpp
  FUNCTIONS *6helper15validateRequest* *6helper6decode* *6helper9echoOrder*)
# 71.4 %, 25 of 35; the version 2 seeds reached 8.6 %
fuzz_branch_share(helper_datagram LEAST 65
  SOURCES ${WIRE}/icmp_helper_protocol.cpp ${WIRE}/icmp_parse.cpp ${WIRE}/icmp_parse_v6.cpp
  FUNCTIONS *6helper16validateDatagram* *6helper6decode* *4icmp10icmpOffset*
            *5icmp613isForwardable* *5icmp610quotedEcho* *5icmp611isErrorType*)
# 88.2 %, 15 of 17
fuzz_branch_share(icmp_datagram LEAST 80
  SOURCES ${WIRE}/icmp_parse.cpp
  FUNCTIONS *4icmp10icmpOffset* *4icmp13isForwardable* *4icmp*11isErrorType*)
# 34.8 %, 16 of 46
fuzz_branch_share(error_report LEAST 30
  SOURCES ${WIRE}/icmp_parse.cpp
  FUNCTIONS ${CONTROL} *23datagramFromErrorReport*)
# 33.3 %, 12 of 36
fuzz_branch_share(message LEAST 29
  SOURCES ${WIRE}/icmp_parse.cpp
  FUNCTIONS ${CONTROL} *19datagramFromMessage* *restoreIdentifier*)
# 85.7 %, 18 of 21
fuzz_branch_share(echo_match LEAST 78
  SOURCES ${WIRE}/echo_match.cpp
  FUNCTIONS *15matchEchoAnswer* *13statusOfError*)
# 25.4 %, 18 of 71
fuzz_branch_share(icmp6_message LEAST 22
  SOURCES ${WIRE}/echo_match.cpp ${WIRE}/icmp_parse_v6.cpp ${WIRE}/icmp_parse.cpp
  FUNCTIONS *16matchEcho6Answer* *14statusOfError6* *5icmp610quotedEcho*
            *5icmp613isForwardable* *5icmp611isErrorType* *22messageFromErrorReport* ${CONTROL})
# 35.5 %, 27 of 76 (with the seeds of a nonce that differs or is cut); most of
# the rest is the hash map's inlined code
fuzz_branch_share(own_echo_book LEAST 32
  SOURCES ${WIRE}/echo_match_book.cpp
  FUNCTIONS *11OwnEchoBook7restore* *11OwnEchoBook4find* *quotedRequestAt* *6locate*
            *11isEchoReply*)
# 24.1 %, 27 of 112; as own_echo_book
fuzz_branch_share(helper_echo_book LEAST 21
  SOURCES platform/helper/echo_book.cpp
  FUNCTIONS *8EchoBook5match* *8EchoBook6match6* *8EchoBook4find* *addressAt*
            *replaceMendingChecksum* *12redoChecksum*)
# 75.0 %, 48 of 64
fuzz_branch_share(host_record LEAST 68
  SOURCES ${WIRE}/host_record.cpp
  FUNCTIONS *11packHostEnt* *11packServEnt* *10packedSizeERKNS_8HostData*
            *10packedSizeERKNS_8ServData* *packedAddresses* *stringsSize* *6usable* *alignUp*)
# 50.0 %, 18 of 36
fuzz_branch_share(finger_answer LEAST 44
  SOURCES net/runs/finger_answer.cpp
  FUNCTIONS *decodeFingerAnswer* *utf8SequenceLength* *appendTwoByteForm*)
# 47.1 %, 170 of 361: every request kind of both families served, answered
# and refused. Much of the rest is where a system call fails (a socket that
# cannot be made, a send the kernel refuses, no random bits), which no
# input steers
fuzz_branch_share(helper_serving LEAST 42
  SOURCES platform/helper/dispatcher.cpp
  FUNCTIONS *6helper10Dispatcher* *6helper11sendMessage* *probeAddress* *passedDescriptors*
            *5Inet4* *5Inet6*)
