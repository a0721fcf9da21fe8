// The vendor's release keys: the secret key file keygen writes and --sign reads, and the public
// keys a check trusts.
#pragma once

#include <optional>
#include <string>

#include "platform/rtl/system.h"
#include "signing/ReleaseSignature.h"
#include "release/ReleasePolicy.h"

// Fails with EUsageError for a missing, damaged or altered key file.
TSecretKey ReadKeyFile(const String& fileName);
// Writes a new key to fileName, which must not exist and only its owner may read; returns its
// public key.
TPublicKey WriteNewKeyFile(const String& fileName);
// The keys given as --keys, or else those the updater of this build trusts. Fails with
// EUsageError for a malformed list.
TReleaseTrust TrustFrom(const std::optional<std::string>& keys);
// The updater's policy of this build, with the keys given as --keys. A build that trusts no keys
// checks no signature only when told so (unsignedReleases): otherwise a usage error.
TReleasePolicy PolicyFrom(const std::optional<std::string>& keys, bool unsignedReleases);
