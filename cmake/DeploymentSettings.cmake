# Deployment settings baked into the build. A vendor sets their own at configure time.
set(QUORVEX_DEVELOPMENT_CRYPT_KEY "Zv8!kQ#2mT@pL5^wR&9dX*4nB(7cH)3fJ_6gY+1sK=0e")
set(QUORVEX_DEVELOPMENT_DB_PASSWORD "quorvex")
set(QUORVEX_CRYPT_KEY "${QUORVEX_DEVELOPMENT_CRYPT_KEY}" CACHE STRING
    "Key that enciphers quorvex.zkc: exactly 44 ASCII letters, digits and punctuation")
set(QUORVEX_DB_SERVER "127.0.0.1" CACHE STRING "Host of the version database")
set(QUORVEX_DB_PORT "3306" CACHE STRING "Port of the version database")
set(QUORVEX_DB_ACCOUNT "quorvex" CACHE STRING "Database name and user name of the version database")
set(QUORVEX_DB_PASSWORD "${QUORVEX_DEVELOPMENT_DB_PASSWORD}" CACHE STRING "Password of the version database account")
set(QUORVEX_BUILD_LABEL "" CACHE STRING
    "Free text that names this build in the update log (the version resource stays 1.0.0.0)")
set(QUORVEX_MAX_PROGRAM_MIB "1024" CACHE STRING
    "Largest download and largest inflated main program the updater accepts, in MiB")
option(QUORVEX_VENDOR_BUILD "A build to ship (the vendor preset): it refuses to go without release keys" OFF)
option(QUORVEX_ALLOW_UNSIGNED "A vendor build that installs unsigned releases, because the vendor means it" OFF)
option(QUORVEX_TOOLS_ONLY "A build for the tools alone (the vendor-tools preset): no summary of the updater's settings" OFF)
option(QUORVEX_START_ELEVATED
       "Start Quorvex.exe with the updater's administrator rights (OFF: with the signed-in user's own, through the shell)"
       OFF)
if(QUORVEX_START_ELEVATED)
  set(QUORVEX_START_ELEVATED_VALUE true)
else()
  set(QUORVEX_START_ELEVATED_VALUE false)
endif()
set(QUORVEX_FTP_TLS "OFF" CACHE STRING "TLS to the FTP server: OFF, or REQUIRED (explicit FTPS on both connections)")
set(QUORVEX_DB_TLS "OFF" CACHE STRING "TLS to the version database: OFF, or REQUIRED (its certificate pinned)")
set_property(CACHE QUORVEX_FTP_TLS QUORVEX_DB_TLS PROPERTY STRINGS OFF REQUIRED)
set(QUORVEX_TLS_CA "" CACHE FILEPATH
    "PEM file of the CA certificates the FTP server's certificate must chain to (compiled in; not the system's store)")
set(QUORVEX_DB_TLS_FINGERPRINTS "" CACHE STRING
    "SHA-1 fingerprints of the database server's certificates, as 'openssl x509 -noout -fingerprint -sha1' prints them, separated by commas")
option(QUORVEX_ALLOW_PLAINTEXT "A vendor build that speaks to its servers without TLS, because the vendor means it" OFF)
set(QUORVEX_RELEASE_KEYS "" CACHE STRING
    "Ed25519 public keys (44 characters of standard base64 each, separated by commas) of which one must sign every update; empty: releases are not signed")

string(LENGTH "${QUORVEX_CRYPT_KEY}" _key_length)
if(NOT _key_length EQUAL 44 OR NOT "${QUORVEX_CRYPT_KEY}" MATCHES "^[!-~]+$")
  message(FATAL_ERROR "QUORVEX_CRYPT_KEY must be exactly 44 ASCII letters, digits and punctuation "
                      "(no spaces); the given one has ${_key_length} characters.")
endif()
if(NOT QUORVEX_DB_PORT MATCHES "^[0-9]+$" OR QUORVEX_DB_PORT LESS 1 OR QUORVEX_DB_PORT GREATER 65535)
  message(FATAL_ERROR "QUORVEX_DB_PORT must be a TCP port number, 1 to 65535; got '${QUORVEX_DB_PORT}'.")
endif()
if(NOT QUORVEX_MAX_PROGRAM_MIB MATCHES "^[0-9]+$" OR QUORVEX_MAX_PROGRAM_MIB LESS 1
   OR QUORVEX_MAX_PROGRAM_MIB GREATER 65536)
  message(FATAL_ERROR "QUORVEX_MAX_PROGRAM_MIB must be a whole number of MiB, 1 to 65536; "
                      "got '${QUORVEX_MAX_PROGRAM_MIB}'.")
endif()

foreach(_setting QUORVEX_FTP_TLS QUORVEX_DB_TLS)
  if(NOT ${_setting} MATCHES "^(OFF|REQUIRED)$")
    message(FATAL_ERROR "${_setting} is OFF or REQUIRED; got '${${_setting}}'.")
  endif()
endforeach()
set(QUORVEX_TLS_CA_PEM "")
if(QUORVEX_FTP_TLS STREQUAL "REQUIRED")
  if(QUORVEX_TLS_CA STREQUAL "" OR NOT EXISTS "${QUORVEX_TLS_CA}")
    message(FATAL_ERROR "QUORVEX_FTP_TLS is REQUIRED: set QUORVEX_TLS_CA to the PEM file of the CA that signs your "
                        "FTP server's certificate (see docs/deployment.md); got '${QUORVEX_TLS_CA}'.")
  endif()
  file(READ "${QUORVEX_TLS_CA}" QUORVEX_TLS_CA_PEM)
  if(NOT QUORVEX_TLS_CA_PEM MATCHES "-----BEGIN CERTIFICATE-----")
    message(FATAL_ERROR "QUORVEX_TLS_CA: ${QUORVEX_TLS_CA} holds no PEM certificate.")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUORVEX_TLS_CA}")
endif()
# Fingerprints as Connector/C takes them: 40 hexadecimal digits each, without colons, lower case.
set(QUORVEX_DB_TLS_FINGERPRINT_LIST "")
string(REPLACE "," ";" _prints "${QUORVEX_DB_TLS_FINGERPRINTS}")
foreach(_print IN LISTS _prints)
  string(STRIP "${_print}" _print)
  if(_print STREQUAL "")
    continue()
  endif()
  string(REGEX REPLACE "^[Ss][Hh][Aa]1 [Ff]ingerprint=" "" _print "${_print}")
  string(REPLACE ":" "" _print "${_print}")
  string(TOLOWER "${_print}" _print)
  if(NOT _print MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "QUORVEX_DB_TLS_FINGERPRINTS: '${_print}' is not a SHA-1 fingerprint (as "
                        "'openssl x509 -noout -fingerprint -sha1 -in server.pem' prints it).")
  endif()
  string(LENGTH "${_print}" _length)
  if(NOT _length EQUAL 40)
    message(FATAL_ERROR "QUORVEX_DB_TLS_FINGERPRINTS: '${_print}' has ${_length} hexadecimal digits; a SHA-1 "
                        "fingerprint has 40.")
  endif()
  list(APPEND QUORVEX_DB_TLS_FINGERPRINT_LIST "${_print}")
endforeach()
list(JOIN QUORVEX_DB_TLS_FINGERPRINT_LIST "," QUORVEX_DB_TLS_FINGERPRINTS_NORMALIZED)
if(QUORVEX_DB_TLS STREQUAL "REQUIRED" AND NOT QUORVEX_DB_TLS_FINGERPRINT_LIST)
  message(FATAL_ERROR "QUORVEX_DB_TLS is REQUIRED: set QUORVEX_DB_TLS_FINGERPRINTS to the SHA-1 fingerprint of your "
                      "database server's certificate (see docs/deployment.md).")
endif()
foreach(_setting QUORVEX_FTP_TLS QUORVEX_DB_TLS)
  if(${_setting} STREQUAL "REQUIRED")
    set(${_setting}_VALUE true)
  else()
    set(${_setting}_VALUE false)
  endif()
endforeach()

# Each key is the standard base64 of 32 bytes: 43 characters whose last carries 4 bits, then "=".
set(QUORVEX_RELEASE_KEY_LIST "")
string(REPLACE ";" "<semicolon>" _keys "${QUORVEX_RELEASE_KEYS}")  # only a comma separates keys
string(REPLACE "," ";" _keys "${_keys}")
string(STRIP "${QUORVEX_RELEASE_KEYS}" _all_keys)
if(NOT _all_keys STREQUAL "")
  foreach(_key IN LISTS _keys)
    string(STRIP "${_key}" _key)
    if(NOT _key MATCHES "^[A-Za-z0-9+/][A-Za-z0-9+/][A-Za-z0-9+/]*[AEIMQUYcgkosw048]=$")
      set(_key_ok FALSE)
    else()
      string(LENGTH "${_key}" _length)
      set(_key_ok FALSE)
      if(_length EQUAL 44)
        set(_key_ok TRUE)
      endif()
    endif()
    if(NOT _key_ok)
      message(FATAL_ERROR "QUORVEX_RELEASE_KEYS: '${_key}' is not an Ed25519 public key (44 characters of standard "
                          "base64, as 'quorvex-release keygen' prints it). Separate keys with commas.")
    endif()
    list(APPEND QUORVEX_RELEASE_KEY_LIST "${_key}")
  endforeach()
endif()
list(JOIN QUORVEX_RELEASE_KEY_LIST "," QUORVEX_RELEASE_KEYS_NORMALIZED)

# Texts go into the header as code-unit lists, so quotes, backslashes and semicolons arrive intact.
function(quorvex_code_units text out)
  string(HEX "${text}" hex)
  string(LENGTH "${hex}" hex_length)
  set(units "")
  set(i 0)
  while(i LESS hex_length)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    string(APPEND units "0x${byte}, ")
    math(EXPR i "${i} + 2")
  endwhile()
  set(${out} "${units}0" PARENT_SCOPE)
endfunction()

# The password is carried enciphered as the parameter file is: each byte plus the key byte
# at its position modulo 44, modulo 256.
function(quorvex_encipher text key out count)
  string(HEX "${text}" hex)
  string(HEX "${key}" key_hex)
  string(LENGTH "${hex}" hex_length)
  set(bytes "")
  set(i 0)
  set(n 0)
  while(i LESS hex_length)
    string(SUBSTRING "${hex}" ${i} 2 plain)
    math(EXPR k_at "(${n} % 44) * 2")
    string(SUBSTRING "${key_hex}" ${k_at} 2 key_byte)
    math(EXPR value "(0x${plain} + 0x${key_byte}) % 256" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND bytes "${value}, ")
    math(EXPR i "${i} + 2")
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} "${bytes}0" PARENT_SCOPE)
  set(${count} ${n} PARENT_SCOPE)
endfunction()

quorvex_code_units("${QUORVEX_CRYPT_KEY}" QUORVEX_CRYPT_KEY_UNITS)
if(QUORVEX_CRYPT_KEY STREQUAL QUORVEX_DEVELOPMENT_CRYPT_KEY)
  set(QUORVEX_DEVELOPMENT_KEY_VALUE true)
else()
  set(QUORVEX_DEVELOPMENT_KEY_VALUE false)
endif()
quorvex_encipher("${QUORVEX_DB_PASSWORD}" "${QUORVEX_CRYPT_KEY}" QUORVEX_DB_PASSWORD_ENCIPHERED
                 QUORVEX_DB_PASSWORD_LENGTH)
quorvex_code_units("${QUORVEX_DB_SERVER}" QUORVEX_DB_SERVER_BYTES)
quorvex_code_units("${QUORVEX_DB_ACCOUNT}" QUORVEX_DB_ACCOUNT_BYTES)
quorvex_code_units("${QUORVEX_BUILD_LABEL}" QUORVEX_BUILD_LABEL_BYTES)
quorvex_code_units("${QUORVEX_TLS_CA_PEM}" QUORVEX_TLS_CA_PEM_BYTES)

# What this build carries, said at the end of every configure, with a warning for each setting a
# vendor must not ship as it came.
set(_signing "off: any download that inflates to the published version is installed")
if(QUORVEX_RELEASE_KEY_LIST)
  list(LENGTH QUORVEX_RELEASE_KEY_LIST _count)
  set(_prefixes "")
  foreach(_key IN LISTS QUORVEX_RELEASE_KEY_LIST)
    string(SUBSTRING "${_key}" 0 8 _prefix)
    list(APPEND _prefixes "${_prefix}")
  endforeach()
  list(JOIN _prefixes ", " _prefixes)
  set(_signing "${_count} key(s): ${_prefixes}")
endif()
if(QUORVEX_CRYPT_KEY STREQUAL QUORVEX_DEVELOPMENT_CRYPT_KEY)
  set(_key_kind "the development key (public: anyone can read quorvex.zkc made with it)")
else()
  set(_key_kind "your own")
endif()
if(QUORVEX_START_ELEVATED)
  set(_start "with the updater's administrator rights (QUORVEX_START_ELEVATED)")
else()
  set(_start "with the signed-in user's own rights, through the shell")
endif()
if(QUORVEX_AUTHENTICODE)
  set(_authenticode "QuorvexUpdater.exe and libmariadb.dll signed with ${QUORVEX_AUTHENTICODE_CERT}")
  if(QUORVEX_AUTHENTICODE_TIMESTAMP_URL STREQUAL "")
    string(APPEND _authenticode "\n   timestamp:        none: the signatures end with the certificate "
                                "(QUORVEX_AUTHENTICODE_TIMESTAMP_URL)")
  else()
    string(APPEND _authenticode "\n   timestamp:        ${QUORVEX_AUTHENTICODE_TIMESTAMP_URL}")
  endif()
elseif(WIN32)
  set(_authenticode "off: the elevation prompt says \"Unknown publisher\" (QUORVEX_AUTHENTICODE_CERT)")
else()
  set(_authenticode "not for this build (Windows builds only)")
endif()
if(QUORVEX_FTP_TLS STREQUAL "REQUIRED")
  set(_ftp_tls "required, the server's certificate from the CA in ${QUORVEX_TLS_CA}")
else()
  set(_ftp_tls "off: the FTP password and every file cross the network in clear (QUORVEX_FTP_TLS)")
endif()
if(QUORVEX_DB_TLS STREQUAL "REQUIRED")
  list(LENGTH QUORVEX_DB_TLS_FINGERPRINT_LIST _count)
  set(_db_tls "required, ${_count} pinned certificate fingerprint(s)")
else()
  set(_db_tls "off: the database password and answers cross the network in clear (QUORVEX_DB_TLS)")
endif()
set(_label "${QUORVEX_BUILD_LABEL}")
if(_label STREQUAL "")
  set(_label "(none)")
endif()
if(QUORVEX_TOOLS_ONLY)
  # zkc takes its key with --key and quorvex-release its keys with --keys: nothing to warn about.
  # Without --key and --keys the tools fall back on this build's crypt key and release keys.
  message(STATUS "QuorvexUpdater tools only (zkc, quorvex-release): no updater is built; without --key and "
                 "--keys the tools use this build's crypt key and release keys (${_signing}).")
else()
  message(STATUS "QuorvexUpdater deployment settings:\n"
                 "   crypt key:        ${_key_kind}\n"
                 "   database:         ${QUORVEX_DB_SERVER}:${QUORVEX_DB_PORT}, account ${QUORVEX_DB_ACCOUNT}\n"
                 "   signed releases:  ${_signing}\n"
                 "   FTP TLS:          ${_ftp_tls}\n"
                 "   database TLS:     ${_db_tls}\n"
                 "   largest program:  ${QUORVEX_MAX_PROGRAM_MIB} MiB\n"
                 "   build label:      ${_label}\n"
                 "   main program:     started ${_start}\n"
                 "   Authenticode:     ${_authenticode}\n"
                 "   The build folder's CMakeCache.txt holds the crypt key and the database password; the\n"
                 "   folder is readable by its owner alone.")
  if(QUORVEX_CRYPT_KEY STREQUAL QUORVEX_DEVELOPMENT_CRYPT_KEY)
    message(WARNING "This build uses the development crypt key, which is public. Set QUORVEX_CRYPT_KEY to a "
                    "key of your own before you ship it.")
  endif()
  if(QUORVEX_DB_PASSWORD STREQUAL QUORVEX_DEVELOPMENT_DB_PASSWORD)
    message(WARNING "This build uses the default database password. Set QUORVEX_DB_PASSWORD to your account's "
                    "password before you ship it.")
  endif()
  if(NOT QUORVEX_RELEASE_KEY_LIST AND QUORVEX_VENDOR_BUILD AND NOT QUORVEX_ALLOW_UNSIGNED)
    message(FATAL_ERROR "A vendor build installs only signed releases: set QUORVEX_RELEASE_KEYS to the public key "
                        "that `quorvex-release keygen release.key` prints (the guide's build lines take it from "
                        "TRUSTED in vendor.env; see docs/deployment.md), or set QUORVEX_ALLOW_UNSIGNED=ON if you mean "
                        "to ship an updater that installs unsigned releases.")
  endif()
  if(QUORVEX_VENDOR_BUILD AND QUORVEX_DB_PASSWORD STREQUAL "")
    message(FATAL_ERROR "QUORVEX_DB_PASSWORD is empty: a vendor build logs in to the version database with the "
                        "password of its read-only account (the guide's build lines take it from "
                        "db-read.password beside your crypt key).")
  endif()
  if(NOT (QUORVEX_FTP_TLS STREQUAL "REQUIRED" AND QUORVEX_DB_TLS STREQUAL "REQUIRED"))
    if(QUORVEX_VENDOR_BUILD AND NOT QUORVEX_ALLOW_PLAINTEXT)
      message(FATAL_ERROR "A vendor build speaks TLS to both servers: set QUORVEX_FTP_TLS=REQUIRED with "
                          "QUORVEX_TLS_CA, and QUORVEX_DB_TLS=REQUIRED with QUORVEX_DB_TLS_FINGERPRINTS (see "
                          "docs/deployment.md), or set QUORVEX_ALLOW_PLAINTEXT=ON if you mean to ship an updater "
                          "whose passwords and downloads cross the network in clear.")
    endif()
    message(WARNING "This build speaks to a server without TLS: its password and what it reads cross the network "
                    "in clear. Set QUORVEX_FTP_TLS and QUORVEX_DB_TLS to REQUIRED (see docs/deployment.md).")
  endif()
  if(NOT QUORVEX_RELEASE_KEY_LIST)
    message(WARNING "This build installs unsigned releases: whoever can answer in your FTP server's place can "
                    "install a program of their own. Set QUORVEX_RELEASE_KEYS (see docs/deployment.md).")
  endif()
endif()

# The cache holds the crypt key and the database password: the folder is its owner's alone.
file(CHMOD "${CMAKE_BINARY_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(QUORVEX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/deployment_settings.h.in"
               "${QUORVEX_GENERATED_DIR}/deployment_settings.h" @ONLY)

add_library(quorvex_deployment INTERFACE)
target_include_directories(quorvex_deployment INTERFACE "${QUORVEX_GENERATED_DIR}")
