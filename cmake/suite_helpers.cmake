# suite_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest executable per component; every test in it is registered with CTest.
include(GoogleTest)

function(suite_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT SUITE_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# suite_show_in_host_screenshots(<library target> <define>)
# The host window's screenshot tool (src/simhost/window/tools) registers the plugin or visual
# control built as <library target>, whose path it gets in <define>, and shows its pages.
function(suite_show_in_host_screenshots library define)
  if(TARGET ${library} AND TARGET simhost-window-screenshots)
    add_dependencies(simhost-window-screenshots ${library})
    target_compile_definitions(simhost-window-screenshots PRIVATE
      ${define}="$<TARGET_FILE:${library}>")
  endif()
endfunction()

# suite_link_beside(<target> <library>)
# <target> loads <library> from its own folder by file name: after each build of <target> a
# link to the library is placed there. A link, not a copy: a process that also links the
# library (a test driving a simulation) then loads the same file, so there is one simulation.
function(suite_link_beside target library)
  add_dependencies(${target} ${library})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${library}>
            $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:${library}>
    VERBATIM)
endfunction()
