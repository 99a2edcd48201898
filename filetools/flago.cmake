# FLAGO: the program's logic is a library (it supplies the library's tool items) with a small
# main beside it.
if(NOT TARGET tessary_lib)
  return()
endif()

add_library(tessary_flago STATIC flago.cpp)
target_link_libraries(tessary_flago PUBLIC tessary_lib tessary_platform)
add_executable(flago flago_main.cpp)
target_link_libraries(flago PRIVATE tessary_flago)

if(TESSARY_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/flago_test.cpp)
  add_executable(flago_test tests/flago_test.cpp)
  target_link_libraries(flago_test PRIVATE tessary_testing GTest::gtest_main)
  add_dependencies(flago_test flago)
  gtest_discover_tests(flago_test DISCOVERY_TIMEOUT 60)
endif()
