# Version data and icon of the program file, carried in its ELF section
# ".velquist_version" (layout: platform/versioninfo/VersionFormat.h).
#
# Build settings (cache variables) of the program's own block:
set(VELQUIST_FILE_VERSION "${PROJECT_VERSION}" CACHE STRING
    "Version of the program file, a.b.c.d: fixed file version and FileVersion")
set(VELQUIST_PRODUCT_VERSION "1.0" CACHE STRING "ProductVersion of the program file")
set(VELQUIST_INTERNAL_NAME "www.quenlor.example" CACHE STRING
    "InternalName: the maker's web host; the about box links to http://HOST/")
set(VELQUIST_LEGAL_COPYRIGHT "Copyright (C) Quenlor" CACHE STRING
    "LegalCopyright of the program file")
set(VELQUIST_FILE_DESCRIPTION "Velquist stereo level meter" CACHE STRING
    "FileDescription of the program file (one line)")

# The program icon drawn at build time (rule in about/CMakeLists.txt).
set(VELQUIST_PROGRAM_ICON ${CMAKE_BINARY_DIR}/about/velquist-icon.png)

# vq_add_version_info(TARGET
#     [FILE_VERSION a.b.c.d] [PRODUCT_VERSION text]
#     [STRINGS Key=Value ...]   strings added to, or replacing, the program's own
#     [OMIT Key ...]            strings left out
#     [ICON file.png]           icon 0 (default: the program icon)
#     [NO_ICON] [NO_ROOT] [NO_TRANSLATION] [NO_VERSION_DATA])
# Places the program's version data (translation 040C04E4, the ten string keys
# from the settings above) and icon in the executable TARGET after it is linked.
# The options change that block, for test files. Values cannot hold ";" or a
# line break.
function(vq_add_version_info target)
  cmake_parse_arguments(V "NO_ICON;NO_ROOT;NO_TRANSLATION;NO_VERSION_DATA"
                        "FILE_VERSION;PRODUCT_VERSION;ICON" "STRINGS;OMIT" ${ARGN})
  if(NOT V_FILE_VERSION)
    set(V_FILE_VERSION "${VELQUIST_FILE_VERSION}")
  endif()
  if(NOT DEFINED V_PRODUCT_VERSION)
    set(V_PRODUCT_VERSION "${VELQUIST_PRODUCT_VERSION}")
  endif()
  if(NOT V_ICON)
    set(V_ICON "${VELQUIST_PROGRAM_ICON}")
  endif()

  set(strings
      "CompanyName=Quenlor"
      "ProductName=Velquist"
      "FileDescription=${VELQUIST_FILE_DESCRIPTION}"
      "ProductVersion=${V_PRODUCT_VERSION}"
      "FileVersion=${V_FILE_VERSION}"
      "LegalCopyright=${VELQUIST_LEGAL_COPYRIGHT}"
      "Comments="
      "InternalName=${VELQUIST_INTERNAL_NAME}"
      "OriginalFilename="
      "LegalTrademarks="
      ${V_STRINGS})
  foreach(key ${V_OMIT})
    list(FILTER strings EXCLUDE REGEX "^${key}=")
  endforeach()

  set(text "# ${target}: made by vq_add_version_info\n")
  if(V_NO_VERSION_DATA)
    string(APPEND text "version_data=none\n")
  endif()
  string(APPEND text "file_version=${V_FILE_VERSION}\n")
  if(V_PRODUCT_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?$")
    string(APPEND text "product_version=${V_PRODUCT_VERSION}\n")
  endif()
  if(V_NO_ROOT)
    string(APPEND text "root=none\n")
  endif()
  if(V_NO_TRANSLATION)
    string(APPEND text "translation=none\n")
  else()
    string(APPEND text "translation=040C04E4\n")
  endif()
  foreach(entry ${strings})
    string(APPEND text "string.${entry}\n")
  endforeach()
  set(icon_depends "")
  if(NOT V_NO_ICON)
    string(APPEND text "icon=${V_ICON}\n")
    set(icon_depends "${V_ICON}")
  endif()

  # Rewritten only when it changes, so that an unchanged block does not relink.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/version_info)
  set(description ${dir}/${target}.txt)
  set(block ${dir}/${target}.bin)
  file(WRITE ${description}.new "${text}")
  configure_file(${description}.new ${description} COPYONLY)

  add_custom_command(
    OUTPUT ${block}
    COMMAND $<TARGET_FILE:velquist-versiongen> ${description} ${block}
    DEPENDS velquist-versiongen ${description} ${icon_depends}
    COMMENT "Version data of ${target}"
    VERBATIM)
  add_custom_target(${target}_version_info DEPENDS ${block})
  if(NOT V_NO_ICON AND V_ICON STREQUAL VELQUIST_PROGRAM_ICON)
    add_dependencies(${target}_version_info velquist_program_icon)
  endif()
  add_dependencies(${target} ${target}_version_info)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${block})
  add_custom_command(
    TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --add-section .velquist_version=${block}
            --set-section-flags .velquist_version=contents,readonly $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
