# SPDX-License-Identifier: GPL-3.0-or-later
# Helpers that keep every subsystem built the same way.
#
#   qor_core_library(<subsystem> SOURCES ... [LINKS ...])  -> target qor_<subsystem>
#   qor_ui_library(<subsystem> SOURCES ... [LINKS ...])    -> target qor_<subsystem>_ui
#   qor_add_test(<name> SOURCES ... [LINKS ...] [GUI])     -> test binary test_<name>
#
# A core library is the GUI-free heart shared by Qor, qor-peer and the tests:
# configuring fails when one links Qt Widgets.

# Layers of the GUI-free core, lowest first. A core library links only core
# libraries of layers before its own; the order is declared here and nowhere else.
set(QOR_CORE_LAYERS
  common platform store transport files peers
  conversations groups sharing history directory rendezvous update advert tools desktop
  session
  CACHE INTERNAL "")

# Fails configuring when a core library (or qor-peer) reaches Qt Widgets or a ui library
# through any chain of links. Runs once every target exists.
function(_qor_check_no_widgets target)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(current MATCHES "Widgets" OR current MATCHES "_ui$")
      message(FATAL_ERROR "core library ${target} reaches ${current}; core libraries never link widgets")
    endif()
    if(TARGET ${current})
      get_target_property(aliased ${current} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
        continue()
      endif()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
      get_target_property(type ${current} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(own_links ${current} LINK_LIBRARIES)
        if(own_links)
          list(APPEND links ${own_links})
        endif()
      endif()
      if(links)
        foreach(l IN LISTS links)
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          list(APPEND queue ${l})
        endforeach()
      endif()
    endif()
  endwhile()
endfunction()

function(qor_core_library subsystem)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  list(FIND QOR_CORE_LAYERS ${subsystem} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "qor_${subsystem} is not a layer of QOR_CORE_LAYERS (cmake/Qor.cmake)")
  endif()
  foreach(lib IN LISTS ARG_LINKS)
    if(lib MATCHES "Widgets" OR lib MATCHES "_ui$")
      message(FATAL_ERROR "core library qor_${subsystem} must not link ${lib}")
    endif()
    if(lib MATCHES "^qor_(.+)$")
      list(FIND QOR_CORE_LAYERS ${CMAKE_MATCH_1} other)
      if(NOT other EQUAL -1 AND NOT other LESS own)
        message(FATAL_ERROR "core library qor_${subsystem} must not link ${lib}: it is not in a lower layer")
      endif()
    endif()
  endforeach()
  add_library(qor_${subsystem} STATIC ${ARG_SOURCES})
  set_target_properties(qor_${subsystem} PROPERTIES AUTOMOC ON)
  target_include_directories(qor_${subsystem} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${subsystem} PUBLIC Qt6::Core ${ARG_LINKS})
  # Deferred arguments are expanded when the call runs, so the name is spelled out now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _qor_check_no_widgets qor_${subsystem})")
endfunction()

function(qor_ui_library subsystem)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(qor_${subsystem}_ui STATIC ${ARG_SOURCES})
  set_target_properties(qor_${subsystem}_ui PROPERTIES AUTOMOC ON AUTORCC ON)
  target_include_directories(qor_${subsystem}_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${subsystem}_ui PUBLIC Qt6::Widgets $<TARGET_NAME_IF_EXISTS:qor_${subsystem}> ${ARG_LINKS})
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
