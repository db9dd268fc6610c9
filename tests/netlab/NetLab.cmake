# The lab of network namespaces (see README.md in this folder).
#
# netsonde_lab_test(TARGET <gtest target> CASES <Suite.Case>...
#                   [TOPOLOGY line3|long] [TIMEOUT <seconds>]
#                   [RUNNER_ARGS <netlab run options>...]
#                   [PREFIX <name>] [ENVIRONMENT <VAR=value>...])
# registers one ctest test per case, named lab.<Suite.Case> (or
# <name>.<Suite.Case>, so that one binary can run under several runner
# options), with the ENVIRONMENT given added to the test's, that runs the
# case alone inside its own lab:
#   netlab run --topology <t> <runner args> -- <binary> --gtest_filter=<case>
# Every run builds a lab with a unique name, so `ctest -j` runs them side by
# side. A lab that cannot be built skips the test (77), or fails it in CI.
# Building a lab needs root: every such test carries the labels lab and root.

set(NETSONDE_NETLAB_RUNNER ${CMAKE_CURRENT_LIST_DIR}/netlab)

add_library(netsonde_netlab STATIC ${CMAKE_CURRENT_LIST_DIR}/lab.cpp)
target_include_directories(netsonde_netlab PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(netsonde_netlab PUBLIC GTest::gtest)

function(netsonde_lab_test)
  cmake_parse_arguments(PARSE_ARGV 0 LAB "" "TARGET;TOPOLOGY;TIMEOUT;PREFIX"
                        "CASES;RUNNER_ARGS;ENVIRONMENT")
  if(NOT LAB_TARGET OR NOT LAB_CASES)
    message(FATAL_ERROR "netsonde_lab_test needs TARGET and CASES")
  endif()
  if(LAB_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "netsonde_lab_test: unknown arguments ${LAB_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT LAB_TOPOLOGY)
    set(LAB_TOPOLOGY line3)
  endif()
  if(NOT LAB_TIMEOUT)
    set(LAB_TIMEOUT 300)
  endif()
  if(NOT LAB_PREFIX)
    set(LAB_PREFIX lab)
  endif()
  set(LAB_ENV QT_QPA_PLATFORM=offscreen ${LAB_ENVIRONMENT})
  foreach(case IN LISTS LAB_CASES)
    set(test ${LAB_PREFIX}.${case})
    add_test(NAME ${test}
      COMMAND ${NETSONDE_NETLAB_RUNNER} run --topology ${LAB_TOPOLOGY}
              ${LAB_RUNNER_ARGS} -- $<TARGET_FILE:${LAB_TARGET}>
              --gtest_filter=${case})
    # A case name that matches nothing would otherwise pass unseen.
    set_tests_properties(${test} PROPERTIES
      SKIP_RETURN_CODE 77
      ENVIRONMENT "${LAB_ENV}"
      LABELS "lab;root"
      TIMEOUT ${LAB_TIMEOUT}
      # Longest first: most of a lab case's time is spent sleeping in its
      # waits, so starting the long ones early shortens the whole run.
      COST ${LAB_TIMEOUT}
      FAIL_REGULAR_EXPRESSION "Running 0 tests from")
  endforeach()
endfunction()
