# Helpers that keep every subsystem built the same way.
#
#   qor_core_library(<subsystem> SOURCES ... [LINKS ...])  -> target qor_<subsystem>
#   qor_ui_library(<subsystem> SOURCES ... [LINKS ...])    -> target qor_<subsystem>_ui
#   qor_add_test(<name> SOURCES ... [LINKS ...] [GUI])     -> test binary test_<name>
#
# A core library is the GUI-free heart shared by Qor, qor-peer and the tests:
# configuring fails when one links Qt Widgets.

function(qor_core_library subsystem)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  foreach(lib IN LISTS ARG_LINKS)
    if(lib MATCHES "Widgets" OR lib MATCHES "_ui$")
      message(FATAL_ERROR "core library qor_${subsystem} must not link ${lib}")
    endif()
  endforeach()
  add_library(qor_${subsystem} STATIC ${ARG_SOURCES})
  set_target_properties(qor_${subsystem} PROPERTIES AUTOMOC ON)
  target_include_directories(qor_${subsystem} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${subsystem} PUBLIC Qt6::Core ${ARG_LINKS})
endfunction()

function(qor_ui_library subsystem)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(qor_${subsystem}_ui STATIC ${ARG_SOURCES})
  set_target_properties(qor_${subsystem}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(qor_${subsystem}_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${subsystem}_ui PUBLIC Qt6::Widgets qor_${subsystem} ${ARG_LINKS})
endfunction()

function(qor_add_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LINKS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  set_target_properties(test_${name} PROPERTIES AUTOMOC ON)
  if(ARG_GUI)
    target_link_libraries(test_${name} PRIVATE qor_testmain_gui)
  else()
    target_link_libraries(test_${name} PRIVATE qor_testmain_core)
  endif()
  target_link_libraries(test_${name} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gmock)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  gtest_discover_tests(test_${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT ${ARG_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QOR_TEST_BINARY_DIR=${CMAKE_CURRENT_BINARY_DIR}")
endfunction()
