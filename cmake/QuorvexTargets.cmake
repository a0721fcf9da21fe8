# Compile settings shared by every target of our own.

function(quorvex_own_code target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  endif()
  if(QUORVEX_SANITIZE AND NOT WIN32)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
  if(QUORVEX_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

# Windows programs carry no mingw runtime DLLs of their own.
function(quorvex_program target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()

# The program's resources: on Windows its resource script (manifest, version, style); elsewhere
# the style is compiled in as a table, registered at start-up.
function(quorvex_resources target)
  if(WIN32)
    target_sources(${target} PRIVATE "${PROJECT_SOURCE_DIR}/resources/QuorvexUpdater.rc")
  else()
    set(style "${PROJECT_SOURCE_DIR}/resources/Light.style")
    set(generated "${CMAKE_BINARY_DIR}/generated/embedded_resources.cpp")
    file(READ "${style}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${hex}")
    file(WRITE "${generated}.in"
      "// Generated from resources/Light.style. Do not edit.\n"
      "#include \"platform/os/resources.h\"\n"
      "namespace {\n"
      "const uint8_t kLight[] = {${bytes}};\n"
      "const bool kRegistered = (RegisterEmbeddedResource(u\"VCLSTYLE\", u\"LIGHT\", kLight, sizeof kLight), true);\n"
      "}  // namespace\n")
    configure_file("${generated}.in" "${generated}" COPYONLY)
    set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${style}")
    target_sources(${target} PRIVATE "${generated}")
  endif()
endfunction()

# A library that scripts/bootstrap cross-built for Windows into .cache/<folder>: its headers and
# its library file for target. Sets <variable> to the folder, which must hold <library>.
function(quorvex_bootstrap_library target variable folder description library)
  set(${variable} "${PROJECT_SOURCE_DIR}/.cache/${folder}" CACHE PATH "${description}, as scripts/bootstrap builds it")
  if(NOT EXISTS "${${variable}}/${library}")
    message(FATAL_ERROR "No ${description} in ${${variable}}: run scripts/bootstrap")
  endif()
  target_include_directories(${target} SYSTEM PUBLIC "${${variable}}/include")
  target_link_libraries(${target} PUBLIC "${${variable}}/${library}")
endfunction()

# A library from Debian's -dev package, found through pkg-config, for target.
function(quorvex_system_library target module)
  find_package(PkgConfig REQUIRED)
  string(TOUPPER "${module}" prefix)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  target_link_libraries(${target} PUBLIC PkgConfig::${prefix})
endfunction()
