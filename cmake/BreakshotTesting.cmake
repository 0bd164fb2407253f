# bs_test_folder(NAME <exe> LIBS <libs...>): one GoogleTest program from every
# *_test.cpp in the calling folder, registered with CTest test by test.
function(bs_test_folder)
  cmake_parse_arguments(T "" "NAME" "LIBS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(${T_NAME} ${_src})
  target_include_directories(${T_NAME} PRIVATE ${BREAKSHOT_ROOT}/src ${BREAKSHOT_ROOT})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy;BREAKSHOT_ROOT=${BREAKSHOT_ROOT}")
endfunction()
