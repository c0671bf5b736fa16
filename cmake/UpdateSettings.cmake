# Build settings of the internet update (cache variables):
set(VELQUIST_UPDATE_HOST "www.quenlor.example" CACHE STRING
    "The update server's host, or host:port; the manifest is http://HOST/Update.xml")
set(VELQUIST_UPDATE_PUBLIC_KEY "" CACHE STRING
    "The maker's Ed25519 public key, 64 hex digits (velquist-release keygen). Empty: no update file verifies")

# vq_update_settings(TARGET HOST host [PUBLIC_KEY hex | PUBLIC_KEY_FILE file])
# Gives the program TARGET its UpdateSettings() (update/UpdateSettings.h): the
# update server's host and the public key that new program files must be
# signed with. PUBLIC_KEY_FILE names a key file written during the build (by
# velquist-release keygen); it is read when the source is generated.
function(vq_update_settings target)
  cmake_parse_arguments(U "" "HOST;PUBLIC_KEY;PUBLIC_KEY_FILE" "" ${ARGN})
  if(NOT U_HOST MATCHES "^[A-Za-z0-9._:-]+$")
    message(FATAL_ERROR "vq_update_settings(${target}): not a host: '${U_HOST}'")
  endif()
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/UpdateSettingsSource.cmake)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/update_settings/${target}.cpp)
  set(depends ${script})
  if(U_PUBLIC_KEY_FILE)
    set(key_args -DKEY_FILE=${U_PUBLIC_KEY_FILE})
    list(APPEND depends ${U_PUBLIC_KEY_FILE})
  else()
    set(key_args -DKEY=${U_PUBLIC_KEY})
  endif()
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DHOST=${U_HOST} ${key_args} -DOUTPUT=${source}
            -P ${script}
    DEPENDS ${depends}
    COMMENT "Update settings of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()

option(VELQUIST_SELF_UPDATE
       "The program updates itself from the update server (the about box's \"Internet Update\"). \
The program file of installs and of the Debian package is always built without: the package \
manager updates it" ON)

# vq_program_self_update(TARGET ON|OFF): the program TARGET, built from
# app/main.cpp, with its self-update (linked with the update window; give it
# its settings with vq_update_settings) or without (no "Internet Update").
function(vq_program_self_update target enabled)
  if(enabled)
    target_compile_definitions(${target} PRIVATE VELQUIST_SELF_UPDATE=1)
    target_link_libraries(${target} PRIVATE vq_update)
  else()
    target_compile_definitions(${target} PRIVATE VELQUIST_SELF_UPDATE=0)
  endif()
endfunction()
