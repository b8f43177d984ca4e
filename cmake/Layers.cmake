# Each layer is one library made of every source below its folder, so adding a
# file never needs a CMake edit.
function(terminal_layer name type)
  cmake_parse_arguments(L "" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  foreach(ex IN LISTS L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(code ${srcs})
  list(FILTER code INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT code)
    # Nothing to compile yet: keep the layer a real library all the same.
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp "// no sources yet\n")
    list(APPEND srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  add_library(${name} ${type} ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  target_link_libraries(${name} PUBLIC ${L_LIBS})
endfunction()

# One test program per *_test.cpp file, so one broken file never hides the others.
function(terminal_tests dir)
  cmake_parse_arguments(T "" "TIMEOUT" "LIBS;ENV" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(exe ${dir}_${base})
    add_executable(${exe} ${src})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    target_link_libraries(${exe} PRIVATE ${T_LIBS})
    add_test(NAME ${exe} COMMAND ${exe})
    # Temporary folders go below the build tree, where the cleanup test removes whatever a
    # killed program left behind.
    set_tests_properties(${exe} PROPERTIES TIMEOUT ${T_TIMEOUT} FIXTURES_REQUIRED temporales
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TMPDIR=${TERMINAL_TEST_TMP};TERMINAL_SOURCE_DIR=${PROJECT_SOURCE_DIR};TERMINAL_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENV}")
  endforeach()
endfunction()
