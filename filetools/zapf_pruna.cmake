# ZAPF and PRUNA: each program is its own library (it supplies the library's tool items) and
# a small main; the two share their options and questions.
if(NOT TARGET tessary_lib)
  return()
endif()

add_library(tessary_removal STATIC removal.cpp confirm.cpp)
target_link_libraries(tessary_removal PUBLIC tessary_lib tessary_platform)

add_library(tessary_zapf STATIC zapf.cpp)
target_link_libraries(tessary_zapf PUBLIC tessary_removal)
add_executable(zapf zapf_main.cpp)
target_link_libraries(zapf PRIVATE tessary_zapf)

add_library(tessary_pruna STATIC pruna.cpp)
target_link_libraries(tessary_pruna PUBLIC tessary_removal)
add_executable(pruna pruna_main.cpp)
target_link_libraries(pruna PRIVATE tessary_pruna)

if(TESSARY_TESTS)
  add_library(tessary_removal_testing STATIC tests/removal_fixture.cpp)
  target_link_libraries(tessary_removal_testing PUBLIC tessary_testing GTest::gtest)
  foreach(program zapf pruna)
    add_executable(${program}_test tests/${program}_test.cpp)
    target_link_libraries(${program}_test PRIVATE tessary_removal_testing GTest::gtest_main)
    add_dependencies(${program}_test ${program})
    gtest_discover_tests(${program}_test DISCOVERY_TIMEOUT 60)
  endforeach()
  add_executable(removal_failure_test tests/removal_failure_test.cpp)
  target_link_libraries(removal_failure_test PRIVATE tessary_removal_testing GTest::gtest_main)
  add_dependencies(removal_failure_test zapf pruna)
  gtest_discover_tests(removal_failure_test DISCOVERY_TIMEOUT 60)
endif()
