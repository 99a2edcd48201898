# LISTA: the program's logic is a library (it supplies the library's tool items) with a small
# main beside it.
if(NOT TARGET tessary_lib)
  return()
endif()

add_library(tessary_lista STATIC lista.cpp)
target_link_libraries(tessary_lista PUBLIC tessary_lib tessary_platform)
add_executable(lista lista_main.cpp)
target_link_libraries(lista PRIVATE tessary_lista)

if(TESSARY_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/lista_test.cpp)
  add_executable(lista_test tests/lista_test.cpp)
  target_link_libraries(lista_test PRIVATE tessary_testing GTest::gtest_main)
  add_dependencies(lista_test lista)
  gtest_discover_tests(lista_test DISCOVERY_TIMEOUT 60)
endif()
