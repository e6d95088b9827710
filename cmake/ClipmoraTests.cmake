# One test program per folder of tests: every *_test.cpp in the folder, except
# *_concurrency_test.cpp, which go into a second program labelled "concurrency"
# (the thread-sanitizer tree builds and runs only those: CLIPMORA_TESTS is
# "concurrency" there).
# INCLUDES are absolute folders. Tests that share a RESOURCE_LOCK never run
# at the same time.
function(clipmora_add_test_folder folder)
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "LIBRARIES;INCLUDES" ${ARGN})
  set(lock)
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  get_filename_component(area "${folder}" NAME)
  file(GLOB all_sources CONFIGURE_DEPENDS "${folder}/*_test.cpp")
  file(GLOB support_sources CONFIGURE_DEPENDS "${folder}/support/*.cpp")
  set(plain_sources ${all_sources})
  list(FILTER plain_sources EXCLUDE REGEX "_concurrency_test\\.cpp$")
  set(concurrency_sources ${all_sources})
  list(FILTER concurrency_sources INCLUDE REGEX "_concurrency_test\\.cpp$")

  foreach(kind plain concurrency)
    set(sources ${${kind}_sources})
    if(NOT sources OR (kind STREQUAL "plain" AND CLIPMORA_TESTS STREQUAL "concurrency"))
      continue()
    endif()
    if(kind STREQUAL "plain")
      set(target "${PROJECT_NAME}_${area}_tests")
      set(labels "${area}")
    else()
      set(target "${PROJECT_NAME}_${area}_concurrency_tests")
      # One label: gtest_discover_tests cannot pass a list of them (the second
      # would become a property name). `ctest -L` takes a regular expression,
      # so both "concurrency" and the area select it.
      set(labels "${area}-concurrency")
    endif()
    add_executable(${target} ${sources} ${support_sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest GTest::gtest_main)
    target_include_directories(${target} PRIVATE ${ARG_INCLUDES})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
    # Tests run side by side, several recognising speech with every core:
    # OpenMP threads that spin while they wait would starve each other (a
    # run that takes seconds alone takes many minutes), so they sleep.
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                         PROPERTIES LABELS "${labels}" ENVIRONMENT "OMP_WAIT_POLICY=PASSIVE" ${lock})
  endforeach()
endfunction()
