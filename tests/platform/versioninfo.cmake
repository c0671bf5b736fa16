# Program files made by the build-time generator, for the version data tests
# here and the about box tests (tests/about). All land in build/tests/fixtures.
set(VQ_FIXTURE_DIR ${VELQUIST_TEST_OUTPUT_DIRECTORY}/fixtures)
set(VQ_FIXTURE_SOURCE ${CMAKE_CURRENT_LIST_DIR}/versioninfo_fixture.c)

function(vq_version_fixture name)
  add_executable(${name} ${VQ_FIXTURE_SOURCE})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VQ_FIXTURE_DIR})
  if(ARGN STREQUAL "PLAIN")
    return()
  endif()
  vq_add_version_info(${name} ${ARGN})
endfunction()

# A second icon, a plain red square.
set(VQ_FIXTURE_RED_ICON ${CMAKE_CURRENT_BINARY_DIR}/red-icon.png)
add_custom_command(
  OUTPUT ${VQ_FIXTURE_RED_ICON}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:velquist-paint-icon> ${VQ_FIXTURE_RED_ICON} 32 "#ff0000"
  DEPENDS velquist-paint-icon
  VERBATIM)

string(REPEAT "0123456789" 30 long_value)
vq_version_fixture(vq_fixture_program)
vq_version_fixture(vq_fixture_plain PLAIN)
vq_version_fixture(vq_fixture_no_version_data NO_VERSION_DATA)
vq_version_fixture(vq_fixture_no_root NO_ROOT)
vq_version_fixture(vq_fixture_no_translation NO_TRANSLATION)
vq_version_fixture(vq_fixture_no_product_version OMIT ProductVersion)
vq_version_fixture(vq_fixture_long_value STRINGS "Comments=${long_value}")
vq_version_fixture(vq_fixture_other_icon ICON ${VQ_FIXTURE_RED_ICON})
vq_version_fixture(vq_fixture_no_icon NO_ICON)
vq_version_fixture(vq_fixture_next_release FILE_VERSION 1.7.0.5 PRODUCT_VERSION 1.1
                   STRINGS "InternalName=updates.quenlor.example"
                   "LegalCopyright=Copyright (C) 2027 Quenlor")
set(VQ_FIXTURES
    vq_fixture_program vq_fixture_plain vq_fixture_no_version_data vq_fixture_no_root
    vq_fixture_no_translation vq_fixture_no_product_version vq_fixture_long_value
    vq_fixture_other_icon vq_fixture_no_icon vq_fixture_next_release)
add_custom_target(vq_version_fixtures DEPENDS ${VQ_FIXTURES})

vq_add_gtest(versioninfo_tests TIER unit SOURCES VersionInfoTest.cpp LIBS vq_versioninfo)
add_dependencies(versioninfo_tests vq_version_fixtures)
target_compile_definitions(versioninfo_tests PRIVATE
  VQ_FIXTURE_DIR="${VQ_FIXTURE_DIR}"
  VQ_VERSIONGEN="$<TARGET_FILE:velquist-versiongen>")

vq_add_python_test(versioninfo_release_tool TIER unit
  SCRIPT ${CMAKE_CURRENT_LIST_DIR}/test_versioninfo_release.py
  ARGS $<TARGET_FILE:velquist-release> ${VQ_FIXTURE_DIR})
set_tests_properties(versioninfo_release_tool PROPERTIES TIMEOUT 120)
