# Authenticode for the shipped Windows files: with a code-signing certificate (PKCS#12), the
# updater and its DLL are signed as they are built, so that the elevation prompt names the
# publisher instead of "Unknown publisher". The certificate's password is read from the
# environment variable QUORVEX_AUTHENTICODE_PASSWORD when the build signs. A native build
# ignores these settings, so that one settings file serves both vendor presets.
set(QUORVEX_AUTHENTICODE_CERT "" CACHE FILEPATH
    "code-signing certificate and key as a PKCS#12 file (.pfx, .p12); empty: the Windows files are not signed")
set(QUORVEX_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING
    "RFC 3161 timestamp server of your certificate's vendor; empty: signatures are not timestamped")

set(QUORVEX_AUTHENTICODE OFF)
if(WIN32 AND QUORVEX_AUTHENTICODE_CERT)
  if(NOT EXISTS "${QUORVEX_AUTHENTICODE_CERT}")
    message(FATAL_ERROR "QUORVEX_AUTHENTICODE_CERT: no file '${QUORVEX_AUTHENTICODE_CERT}'.")
  endif()
  find_program(QUORVEX_OSSLSIGNCODE osslsigncode)
  if(NOT QUORVEX_OSSLSIGNCODE)
    message(FATAL_ERROR "QUORVEX_AUTHENTICODE_CERT needs osslsigncode: run scripts/bootstrap, or apt-get install osslsigncode.")
  endif()
  set(QUORVEX_AUTHENTICODE ON)
endif()

# The command that signs file in place, for add_custom_command; nothing without a certificate.
function(quorvex_authenticode_command out file)
  if(QUORVEX_AUTHENTICODE)
    set(${out} COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/lib/sign-build-output" "${file}" "${QUORVEX_AUTHENTICODE_CERT}"
               "Quorvex Updater" "${QUORVEX_AUTHENTICODE_TIMESTAMP_URL}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
