# Your deployment settings, kept outside the build folder and out of your shell's history.
# Copy this file somewhere private, fill it in, and configure with it:
#   cmake --preset vendor -C /secure/place/vendor-settings.cmake
#   cmake --preset vendor-tools -C /secure/place/vendor-settings.cmake
# The build folder's CMakeCache.txt will hold these values too: keep it as private as this file.

# Exactly 44 ASCII letters, digits and punctuation, no spaces; keep it stable: it enciphers quorvex.zkc.
set(QUORVEX_CRYPT_KEY "replace-with-44-letters,digits&punctuation!!" CACHE STRING "")
# The version database and the read-only account the updater logs in with.
set(QUORVEX_DB_SERVER "db.example.com" CACHE STRING "")
set(QUORVEX_DB_PORT "3306" CACHE STRING "")
set(QUORVEX_DB_ACCOUNT "quorvex" CACHE STRING "")
set(QUORVEX_DB_PASSWORD "the read-only account's password" CACHE STRING "")
# The public keys from 'quorvex-release keygen', separated by commas; empty: unsigned releases.
set(QUORVEX_RELEASE_KEYS "" CACHE STRING "")
# Names this build in the update log's first line.
set(QUORVEX_BUILD_LABEL "" CACHE STRING "")
