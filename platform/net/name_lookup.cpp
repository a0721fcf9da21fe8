/*
 * Resolves a host to IPv4 stream addresses. The text is first tried as a numeric address, which
 * returns at once. Only after that is a name looked up with RunWithin, inside the caller's limit
 * and slices. The addrinfo list is owned by a shared pointer that frees it with freeaddrinfo.
 */
#include "platform/net/name_lookup.h"

#include "platform/net/worker_wait.h"
#include "system_addrinfo.h"  // the backend's getaddrinfo

namespace {

// flags: AI_NUMERICHOST for an address written as one, which asks no name service.
TAddresses LookUp(const std::string& host, uint16_t port, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return nullptr;
  return TAddresses(list, [](addrinfo* l) { freeaddrinfo(l); });
}

}  // namespace

TAddresses ResolveHost(const std::string& host, uint16_t port, int timeoutMs, const TSliceWait& slice) {
  TAddresses found = LookUp(host, port, AI_NUMERICHOST);
  if (!found) {
    // The host is captured by copy, so a lookup left running past the limit does not read the
    // caller's string.
    const auto named = RunWithin<TAddresses>([host, port] { return LookUp(host, port, 0); }, timeoutMs, slice);
    if (!named)
      throw ESocketTimeout(Utf8ToString("Host not found: " + host + ": the name service did not answer within " +
                                        TSocket::SecondsText(timeoutMs)));
    found = *named;
  }
  // The name service answered within the limit but found nothing, which is reported apart from a
  // timeout.
  if (!found) throw ESocketError(Utf8ToString("Host not found: " + host));
  return found;
}
