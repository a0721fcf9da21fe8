// The IPv4 addresses of a host for a connect, one rule for both socket backends: an address
// written as one at once, a name through the system's name service on a thread of its own,
// waited for in the caller's slices within the connect's limit (no system call lets a caller
// stop a lookup, so one that outlasts the limit is left to finish alone).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/socket.h"

struct addrinfo;
using TAddresses = std::shared_ptr<addrinfo>;

// Fails with ESocketError when host has no address, ESocketTimeout when the name service did
// not answer within timeoutMs.
TAddresses ResolveHost(const std::string& host, uint16_t port, int timeoutMs, const TSliceWait& slice);
