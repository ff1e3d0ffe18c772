# Every folder is one static library whose sources are all .cpp files below it,
# so that adding a unit never needs an edit here.
set(VESK_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(vesk_apply_warnings target)
  target_compile_options(${target} PRIVATE ${VESK_WARNINGS})
endfunction()

function(vesk_library name)
  cmake_parse_arguments(ARG "" "PCH" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  vesk_apply_warnings(${name})
  if(ARG_PCH STREQUAL "widgets")
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_widgets.h)
  elseif(ARG_PCH STREQUAL "core")
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_core.h)
  elseif(ARG_PCH STREQUAL "std")
    target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_std.h)
  endif()
endfunction()

# One test program per source folder; every *_test.cpp in tests/<folder> belongs to it.
function(vesk_test_folder folder)
  cmake_parse_arguments(ARG "" "PCH" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
  if(NOT sources)
    return()
  endif()
  set(exe test_${folder})
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE vesk_testsupport ${ARG_DEPS})
  target_include_directories(${exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  vesk_apply_warnings(${exe})
  if(ARG_PCH STREQUAL "widgets")
    target_precompile_headers(${exe} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch_widgets.h)
  endif()
  # The test main sets the platform and the source directory itself: a list
  # given as ENVIRONMENT here would be split by the discovery.
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60)
endfunction()
