// A loopback listener that accepts nothing, its queue filled: the next connect to it gets no
// answer, as from a firewall that drops it or a dead host.
#pragma once

#include <memory>
#include <vector>

#include "platform/net/socket.h"
#include "tests/support/test_sockets.h"

class TFullListener {
 public:
  TFullListener() {
    fListener = ListenOnLoopback(fPort);
    for (int i = 0; i < 64; ++i) {
      auto filler = std::make_unique<TSocket>();
      try {
        filler->Connect("127.0.0.1", fPort, nullptr, 300);
      } catch (const ESocketTimeout&) {
        return;  // full
      }
      fFillers.push_back(std::move(filler));
    }
  }
  ~TFullListener() { CloseTestSocket(fListener); }
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;

  uint16_t Port() const { return fPort; }
  // Makes room in the queue: what waits in it is taken and closed.
  void Drain() {
    while (WaitReadable({fListener}, 0) == 0) CloseTestSocket(accept(fListener, nullptr, nullptr));
  }

 private:
  TestSocketHandle fListener = kNoTestSocket;
  uint16_t fPort = 0;
  std::vector<std::unique_ptr<TSocket>> fFillers;
};
