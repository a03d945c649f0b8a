# orvik_add_test(<area> SOURCES <files...> [WIDGETS] [TIMEOUT <s>] [LIBS ...] [ENV ...])
# One test executable per area, test_<area>, made of the files listed.
# GoogleTest areas get gtest_main; WIDGETS areas are QtTest programs with their own main and run offscreen.
function(orvik_add_test area)
  cmake_parse_arguments(T "WIDGETS" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "orvik_add_test(${area}): no SOURCES")
  endif()
  set(target test_${area})
  add_executable(${target} ${T_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE testsupport ${T_LIBS})
  if(T_WIDGETS)
    target_link_libraries(${target} PRIVATE Qt6::Test Qt6::Widgets)
    add_test(NAME ${area} COMMAND ${target})
    set(env QT_QPA_PLATFORM=offscreen ${T_ENV})
  else()
    target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
    add_test(NAME ${area} COMMAND ${target})
    set(env ${T_ENV})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  # Each area's embedded engines share their lock files only among themselves: a process a test
  # kills outright may leave the engine's shared memory with a lock nobody will give back, which
  # must not stop the areas running beside it.
  set(lock_dir ${CMAKE_BINARY_DIR}/fb-lock/${area})
  file(MAKE_DIRECTORY ${lock_dir})
  # Its temporary files (large sorts) in a folder that lives as long as the build, not in the
  # first temporary program folder a test program opens a database in.
  set(tmp_dir ${CMAKE_BINARY_DIR}/fb-tmp/${area})
  file(MAKE_DIRECTORY ${tmp_dir})
  set_tests_properties(${area} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${env};FIREBIRD_LOCK=${lock_dir};FIREBIRD_TMP=${tmp_dir};ORVIK_BIN_DIR=${CMAKE_BINARY_DIR}/bin;ORVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
