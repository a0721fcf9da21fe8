# Your deployment settings, kept outside the build folder and out of your shell's history.
# Copy this file somewhere private, fill it in, and configure with it (docs/deployment.md, section 6,
# writes the same file from your values):
#   cmake --preset vendor -C /secure/place/vendor-settings.cmake -DQUORVEX_RELEASE_KEYS=... -DQUORVEX_BUILD_LABEL=...
#   cmake --build --preset vendor
# FORCE: after you change a value here, configuring again takes it, whatever the build folder held.
# The build folder's CMakeCache.txt holds these values too: keep it as private as this file.

# Exactly 44 ASCII letters, digits and punctuation, no spaces; keep it stable: it enciphers quorvex.zkc.
set(QUORVEX_CRYPT_KEY "replace-with-44-letters,digits&punctuation!!" CACHE STRING "" FORCE)
# The version database and the read-only account the updater logs in with (also the database's name).
set(QUORVEX_DB_SERVER "db.example.com" CACHE STRING "" FORCE)
set(QUORVEX_DB_PORT "3306" CACHE STRING "" FORCE)
set(QUORVEX_DB_ACCOUNT "quorvex" CACHE STRING "" FORCE)
set(QUORVEX_DB_PASSWORD "the read-only account's password" CACHE STRING "" FORCE)
# The release keys and the build label change with a key roll-over; the guide passes them on the
# configure line from vendor.env beside this file:
#   -DQUORVEX_RELEASE_KEYS=KEY,KEY (public keys from 'quorvex-release keygen'; a vendor build
#    without them stops unless -DQUORVEX_ALLOW_UNSIGNED=ON)  -DQUORVEX_BUILD_LABEL="first release"
# Authenticode: your code-signing certificate as a PKCS#12 file (its password from the environment
# variable QUORVEX_AUTHENTICODE_PASSWORD when you build), and your certificate vendor's timestamp server.
set(QUORVEX_AUTHENTICODE_CERT "" CACHE FILEPATH "" FORCE)
set(QUORVEX_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING "" FORCE)
