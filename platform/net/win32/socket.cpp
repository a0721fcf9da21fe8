#include "platform/net/socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>

#include "platform/net/name_lookup.h"

#include "platform/os/error_text.h"
#include "platform/os/file_system.h"

namespace {

// Winsock is started once for the process and stays up until it ends.
void StartWinsock() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw ESocketError(u"Winsock is not available");
}

[[noreturn]] void Fail(const char* what, int error) {
  throw ESocketError(Utf8ToString(std::string(what) + ": ") + SysErrorMessage(error));
}

SOCKET AsSocket(intptr_t handle) { return static_cast<SOCKET>(handle); }

// Waits until the socket can be read (POLLRDNORM) or written (POLLWRNORM): false on time-out.
bool Await(SOCKET socket, SHORT events, int timeoutMs, const char* what) {
  WSAPOLLFD p{socket, events, 0};
  const int ready = WSAPoll(&p, 1, timeoutMs);
  if (ready == SOCKET_ERROR) Fail(what, WSAGetLastError());
  return ready != 0;
}

// The connect of a non-blocking socket, awaited in slices until the deadline with select on the
// write set (connected) and the except set (refused): not WSAPoll, which before Windows 10 2004
// does not report a failed connect. 0 once connected, the error that refused it, or WSAETIMEDOUT.
int ConnectWithin(SOCKET s, const addrinfo& address, const TDeadline& deadline, const TSliceWait& slice) {
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return 0;
  const int started = WSAGetLastError();
  if (started != WSAEWOULDBLOCK) return started;
  for (;;) {
    const int left = deadline.Left();
    if (left == 0) return WSAETIMEDOUT;
    const int wait = slice ? slice(left) : left;
    fd_set connected, refused;
    FD_ZERO(&connected);
    FD_ZERO(&refused);
    FD_SET(s, &connected);
    FD_SET(s, &refused);
    timeval limit{wait / 1000, (wait % 1000) * 1000};
    const int ready = select(0, nullptr, &connected, &refused, &limit);
    if (ready == SOCKET_ERROR) return WSAGetLastError();
    if (ready == 0) continue;
    if (FD_ISSET(s, &connected)) return 0;
    int error = 0;
    int length = sizeof error;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) return WSAGetLastError();
    return error != 0 ? error : WSAECONNREFUSED;
  }
}

}  // namespace

void TSocket::Connect(const std::string& host, uint16_t port, const TSliceWait& slice, int timeoutMs) {
  Close();
  StartWinsock();
  const TDeadline deadline(timeoutMs);
  const TAddresses found = ResolveHost(host, port, timeoutMs, slice);
  int error = 0;
  for (addrinfo* a = found.get(); a && deadline.Left() != 0; a = a->ai_next) {
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
      error = WSAGetLastError();
      continue;
    }
    fHandle = static_cast<intptr_t>(s);  // owned from here: Close gives it back
    // Never blocking: the connect is awaited in slices, and afterwards a read that finds data
    // takes it in one call, and only a read that finds none waits, within its limit.
    u_long nonBlocking = 1;
    error = ioctlsocket(s, FIONBIO, &nonBlocking) == 0 ? ConnectWithin(s, *a, deadline, slice) : WSAGetLastError();
    if (error == 0) {
      const BOOL one = TRUE;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
      return;
    }
    Close();
  }
  if (error == 0 || error == WSAETIMEDOUT) ConnectTimedOut(host, port, timeoutMs);
  Fail("Cannot connect", error);
}

std::string TSocket::PeerAddress() const {
  sockaddr_in address{};
  int length = sizeof address;
  if (getpeername(AsSocket(fHandle), reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

size_t TSocket::Read(void* buffer, size_t count, int timeoutMs) {
  if (fHandle == kInvalid) return 0;
  const int step = count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count);
  int n = recv(AsSocket(fHandle), static_cast<char*>(buffer), step, 0);
  // A ready socket may still have nothing to give (the data went to an earlier read): wait
  // again, within what is left of the limit.
  const TDeadline deadline(timeoutMs);
  while (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
    if (!Await(AsSocket(fHandle), POLLRDNORM, deadline.Left(), "Read error")) throw ESocketTimeout(u"Read timed out");
    n = recv(AsSocket(fHandle), static_cast<char*>(buffer), step, 0);
  }
  if (n == SOCKET_ERROR) Fail("Read error", WSAGetLastError());
  return static_cast<size_t>(n);
}

void TSocket::Write(const void* buffer, size_t count) {
  if (fHandle == kInvalid) throw ESocketError(u"Not connected");
  size_t done = 0;
  while (done < count) {
    const int step = count - done > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count - done);
    const int n = send(AsSocket(fHandle), static_cast<const char*>(buffer) + done, step, 0);
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (!Await(AsSocket(fHandle), POLLWRNORM, WriteTimeoutMs, "Write error")) throw ESocketTimeout(u"Write timed out");
      continue;
    }
    if (n == SOCKET_ERROR || n == 0) Fail("Write error", WSAGetLastError());
    done += static_cast<size_t>(n);
  }
}

void TSocket::Close() {
  if (fHandle != kInvalid) closesocket(AsSocket(fHandle));
  fHandle = kInvalid;
}
