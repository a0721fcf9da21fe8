// Listening sockets for test servers, on POSIX or Winsock. The product only connects; tests
// also need to listen and accept.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using TestSocketHandle = SOCKET;
inline constexpr TestSocketHandle kNoTestSocket = INVALID_SOCKET;
inline void CloseTestSocket(TestSocketHandle s) { closesocket(s); }
inline int PollTestSockets(WSAPOLLFD* fds, unsigned count, int timeoutMs) { return WSAPoll(fds, count, timeoutMs); }
using TestPollFd = WSAPOLLFD;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using TestSocketHandle = int;
inline constexpr TestSocketHandle kNoTestSocket = -1;
inline void CloseTestSocket(TestSocketHandle s) { ::close(s); }
inline int PollTestSockets(pollfd* fds, unsigned count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
using TestPollFd = pollfd;
#endif

#include <cstdint>
#include <string>

inline void StartTestSockets() {
#ifdef _WIN32
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)started;
#endif
}

// Listens on 127.0.0.1 and a free port.
inline TestSocketHandle ListenOnLoopback(uint16_t& port) {
  StartTestSockets();
  const TestSocketHandle s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(s, 4);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return s;
}

// Waits up to timeoutMs for one of the sockets to be readable; -1 when none is.
inline int WaitReadable(std::initializer_list<TestSocketHandle> sockets, int timeoutMs) {
  TestPollFd fds[4];
  unsigned n = 0;
  for (TestSocketHandle s : sockets) {
    fds[n].fd = s;
    fds[n].events = POLLIN;
    fds[n].revents = 0;
    ++n;
  }
  if (PollTestSockets(fds, n, timeoutMs) <= 0) return -1;
  for (unsigned i = 0; i < n; ++i)
    if (fds[i].revents) return static_cast<int>(i);
  return -1;
}

inline bool SendAll(TestSocketHandle s, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const int n = static_cast<int>(send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
