// The two kinds of release store; OpenReleaseStore chooses between them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/net/tls.h"
#include "platform/os/file_layer.h"
#include "tools/release/ReleaseStore.h"

// A local folder, which must exist; fails with EUsageError otherwise. What the store changes
// there goes through files.
std::unique_ptr<TReleaseStore> OpenFolderStore(const String& folder, TFileLayer& files = SystemFileLayer());
// Connects, logs in and changes into the address's folder; fails with EToolFailure saying which.
// With tls, explicit FTPS: the server proves itself with a certificate of those CAs first.
std::unique_ptr<TReleaseStore> OpenFtpStore(const TFtpAddress& address, const std::string& password,
                                            const std::optional<TTlsTrust>& tls);
