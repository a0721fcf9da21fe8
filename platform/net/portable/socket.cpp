#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/net/name_lookup.h"

namespace {

[[noreturn]] void Fail(const char* what, int error) {
  throw ESocketError(Utf8ToString(std::string(what) + ": " + std::strerror(error)));
}

// The connect of a non-blocking socket, awaited in slices until the deadline: 0 once connected,
// the error that refused it, or ETIMEDOUT. A signal leaves the connect going on, so it is awaited.
int ConnectWithin(int s, const addrinfo& address, const TDeadline& deadline, const TSliceWait& slice) {
  if (::connect(s, address.ai_addr, address.ai_addrlen) == 0) return 0;
  if (errno != EINPROGRESS && errno != EINTR) return errno;
  for (;;) {
    const int left = deadline.Left();
    if (left == 0) return ETIMEDOUT;
    pollfd p{s, POLLOUT, 0};
    const int ready = ::poll(&p, 1, slice ? slice(left) : left);
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

}  // namespace

void TSocket::Connect(const std::string& host, uint16_t port, const TSliceWait& slice, int timeoutMs) {
  Close();
  const TDeadline deadline(timeoutMs);
  const TAddresses found = ResolveHost(host, port, timeoutMs, slice);
  int error = 0;
  for (addrinfo* a = found.get(); a && deadline.Left() != 0; a = a->ai_next) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) {
      error = errno;
      continue;
    }
    fHandle = s;  // owned from here: Close gives it back
    error = ConnectWithin(s, *a, deadline, slice);
    // Blocking again once connected: reads and writes wait in poll within their own limits.
    if (error == 0 && ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error == 0) {
      const int one = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return;
    }
    Close();
  }
  if (error == 0 || error == ETIMEDOUT) ConnectTimedOut(host, port, timeoutMs);
  Fail("Cannot connect", error);
}

std::string TSocket::PeerAddress() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(static_cast<int>(fHandle), reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

size_t TSocket::Read(void* buffer, size_t count, int timeoutMs) {
  if (fHandle == kInvalid) return 0;
  // Data already waiting is taken at once; the wait is only for when there is none.
  const ssize_t ready = ::recv(static_cast<int>(fHandle), buffer, count, MSG_DONTWAIT);
  if (ready >= 0) return static_cast<size_t>(ready);
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Fail("Read error", errno);
  pollfd p{static_cast<int>(fHandle), POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail("Read error", errno);
    if (ready == 0) throw ESocketTimeout(u"Read timed out");
    break;
  }
  for (;;) {
    const ssize_t n = ::recv(static_cast<int>(fHandle), buffer, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("Read error", errno);
    return static_cast<size_t>(n);
  }
}

void TSocket::Write(const void* buffer, size_t count) {
  if (fHandle == kInvalid) throw ESocketError(u"Not connected");
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::send(static_cast<int>(fHandle), static_cast<const char*>(buffer) + done, count - done,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // No room: wait for some, within the limit, as the Windows backend does.
      pollfd p{static_cast<int>(fHandle), POLLOUT, 0};
      int ready;
      do ready = ::poll(&p, 1, WriteTimeoutMs);
      while (ready < 0 && errno == EINTR);
      if (ready < 0) Fail("Write error", errno);
      if (ready == 0) throw ESocketTimeout(u"Write timed out");
      continue;
    }
    if (n <= 0) Fail("Write error", errno);
    done += static_cast<size_t>(n);
  }
}

void TSocket::Close() {
  if (fHandle != kInvalid) ::close(static_cast<int>(fHandle));
  fHandle = kInvalid;
}
