# Run by ctest before the tests of one test program (a test include file):
# lists the program's tests and registers each test suite (a TEST_F fixture,
# the first name of a TEST) with ctest as one test that runs the suite's
# tests in one process. A program is started once per suite, not once per
# test: most of a short test's time is the start of a Qt program, and the
# tests of a suite share their fixture's code and files anyway.
#
# Expects RDESK_TEST_PROGRAM (the program), RDESK_SUITES_FILE (the list it
# writes and includes) and RDESK_SUITE_TIMEOUT (seconds for one suite).

if(NOT EXISTS "${RDESK_TEST_PROGRAM}")
  # Not built (a failed build): one test that says so, instead of none.
  add_test("${RDESK_TEST_PROGRAM_NAME}_NOT_BUILT" "${RDESK_TEST_PROGRAM}")
  return()
endif()

if(NOT EXISTS "${RDESK_SUITES_FILE}" OR "${RDESK_TEST_PROGRAM}" IS_NEWER_THAN "${RDESK_SUITES_FILE}")
  execute_process(
    COMMAND "${RDESK_TEST_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${RDESK_TEST_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE _list
    ERROR_VARIABLE _errors
    RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "${RDESK_TEST_PROGRAM} --gtest_list_tests failed (${_result}):\n${_list}\n${_errors}")
  endif()

  set(_suites "")
  string(REPLACE ";" "\\;" _list "${_list}")
  string(REPLACE "\n" ";" _lines "${_list}")
  foreach(_line IN LISTS _lines)
    # a suite's line starts in the first column and ends with its dot; a
    # typed or parameterised suite names its parameter after a '#'
    if(_line MATCHES "^([^ #][^ ]*)\\.")
      list(APPEND _suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()

  set(_content "")
  foreach(_suite IN LISTS _suites)
    string(APPEND _content
      "add_test([=[${_suite}]=] [=[${RDESK_TEST_PROGRAM}]=] [=[--gtest_filter=${_suite}.*]=] --gtest_brief=1)\n"
      "set_tests_properties([=[${_suite}]=] PROPERTIES WORKING_DIRECTORY [=[${RDESK_TEST_DIR}]=]"
      " TIMEOUT ${RDESK_SUITE_TIMEOUT} SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
  endforeach()
  file(WRITE "${RDESK_SUITES_FILE}" "${_content}")
endif()

include("${RDESK_SUITES_FILE}")
