# The lines of the CMake settings file that the build lines of docs/deployment.md (section 6)
# write anew at every build, from vendor.env and the two secret files beside it, into a file only
# you can read. A vendor who builds without the guide fills in such a file and configures with it:
#   cmake --preset vendor -C /secure/place/vendor-settings.cmake
#   cmake --build --preset vendor
# FORCE: after you change a value here, configuring again takes it, whatever the build folder held.
# The build folder's CMakeCache.txt holds these values too: keep it as private as this file.

# Exactly 44 ASCII letters, digits and punctuation, no spaces; keep it stable: it enciphers quorvex.zkc.
set(QUORVEX_CRYPT_KEY "replace-with-44-letters,digits&punctuation!!" CACHE STRING "" FORCE)
# The version database and the read-only account the updater logs in with (also the database's
# name); a vendor build refuses an empty password.
set(QUORVEX_DB_SERVER "db.example.com" CACHE STRING "" FORCE)
set(QUORVEX_DB_PORT "3306" CACHE STRING "" FORCE)
set(QUORVEX_DB_ACCOUNT "quorvex" CACHE STRING "" FORCE)
set(QUORVEX_DB_PASSWORD "the read-only account's password" CACHE STRING "" FORCE)
# The public release keys the updater trusts, separated by commas ('quorvex-release keygen' prints
# one); a vendor build without them stops unless -DQUORVEX_ALLOW_UNSIGNED=ON. Both change with a
# key roll-over, and each build you ship has a label of its own.
set(QUORVEX_RELEASE_KEYS "KEY,KEY" CACHE STRING "" FORCE)
set(QUORVEX_BUILD_LABEL "first release" CACHE STRING "" FORCE)
# TLS to both servers; a vendor build without both REQUIRED stops unless -DQUORVEX_ALLOW_PLAINTEXT=ON.
# The CA your FTP server's certificate chains to (PEM, compiled in), and the SHA-1 fingerprints of
# the database server's certificates, separated by commas (two while a renewal is rolled in).
set(QUORVEX_FTP_TLS REQUIRED CACHE STRING "" FORCE)
set(QUORVEX_TLS_CA "/secure/place/tls/ca.pem" CACHE FILEPATH "" FORCE)
set(QUORVEX_DB_TLS REQUIRED CACHE STRING "" FORCE)
set(QUORVEX_DB_TLS_FINGERPRINTS "AB:CD:...:EF" CACHE STRING "" FORCE)
# Authenticode: your code-signing certificate as a PKCS#12 file (its password from the environment
# variable QUORVEX_AUTHENTICODE_PASSWORD when you build, empty for one without a password), and your
# certificate vendor's timestamp server.
set(QUORVEX_AUTHENTICODE_CERT "" CACHE FILEPATH "" FORCE)
set(QUORVEX_AUTHENTICODE_TIMESTAMP_URL "" CACHE STRING "" FORCE)
