// The connect, natively and under Wine: a host that never answers (a listener whose accept queue
// is full drops the SYN, as a firewall or a dead host does) ends it at its own limit, waited in
// the caller's slices; a refused port ends it at once; a signal does not end it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/net/socket.h"
#include "platform/net/worker_wait.h"
#include "tests/support/full_listener.h"
#include "tests/support/test_sockets.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

using TClock = std::chrono::steady_clock;

TEST(SocketConnect, AHostThatNeverAnswersEndsAtTheLimitWaitedInSlices) {
  TFullListener listener;
  int slices = 0;
  TSocket socket;
  const auto started = TClock::now();
  try {
    socket.Connect("127.0.0.1", listener.Port(), [&slices](int limitMs) {
      ++slices;
      return std::min(limitMs, 8);
    }, 1500);
    FAIL() << "connected to a host that never answers";
  } catch (const ESocketTimeout& e) {
    EXPECT_EQ(std::string(e.what()),
              "Cannot connect to 127.0.0.1:" + std::to_string(listener.Port()) + ": no answer within 1.5 s");
  }
  const auto took = TClock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(1400));
  EXPECT_LT(took, std::chrono::seconds(15));
  // Every wait was a slice: a window pumped from it would have answered throughout.
  EXPECT_GE(slices, 20);
  EXPECT_FALSE(socket.Connected());
}

TEST(SocketConnect, ARefusedPortEndsAtOnce) {
  uint16_t port = 0;
  CloseTestSocket(ListenOnLoopback(port));
  TSocket socket;
  const auto started = TClock::now();
  try {
    socket.Connect("127.0.0.1", port, nullptr, 20000);
    FAIL() << "connected to a closed port";
  } catch (const ESocketTimeout& e) {
    FAIL() << "a refusal was waited for: " << e.what();
  } catch (const ESocketError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot connect: ", 0), 0u) << e.what();
  }
  EXPECT_LT(TClock::now() - started, std::chrono::seconds(5));
}

// A call that may never answer (the name lookup) runs on a worker, waited for in slices within
// its limit; its result and its failure come back to the caller.
TEST(SocketConnect, AWorkersCallIsWaitedForInSlicesWithinItsLimit) {
  int slices = 0;
  const TSliceWait slice = [&slices](int limitMs) {
    ++slices;
    return std::min(limitMs, 8);
  };
  // Generous limits where the call answers at once: Wine on a busy machine starts a thread slowly.
  EXPECT_EQ(RunWithin<int>([] { return 7; }, 30000, slice), 7);
  EXPECT_THROW(RunWithin<int>([]() -> int { throw ESocketError(u"refused"); }, 30000, slice), ESocketError);
  slices = 0;
  const auto started = TClock::now();
  EXPECT_EQ(RunWithin<int>(
                [] {
                  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
                  return 1;
                },
                200, slice),
            std::nullopt);
  EXPECT_LT(TClock::now() - started, std::chrono::milliseconds(1500)) << "the caller waited for the call";
  EXPECT_GE(slices, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));  // the call left to finish alone ends
}

TEST(SocketConnect, AHostWithoutAnAddressIsNotFound) {
  TSocket socket;
  try {
    socket.Connect("no-such-host.invalid", 21, nullptr, 5000);
    FAIL() << "connected to a host that has no address";
  } catch (const ESocketTimeout& e) {
    GTEST_SKIP() << "this machine's name service did not answer: " << e.what();
  } catch (const ESocketError& e) {
    EXPECT_EQ(std::string(e.what()), "Host not found: no-such-host.invalid");
  }
}

#ifndef _WIN32
volatile sig_atomic_t gSignals = 0;

// A signal in the middle of a connect (a profiler's, a fuzzer's alarm) leaves it going on: once
// the host makes room, it connects.
TEST(SocketConnect, ASignalDoesNotEndTheConnect) {
  struct sigaction action {};
  action.sa_handler = [](int) { gSignals = gSignals + 1; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait is interrupted
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
  gSignals = 0;
  TFullListener listener;
  const pthread_t connecting = pthread_self();
  std::thread host([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pthread_kill(connecting, SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    listener.Drain();
  });
  TSocket socket;
  EXPECT_NO_THROW(socket.Connect("127.0.0.1", listener.Port(), nullptr, 10000));
  host.join();
  sigaction(SIGUSR1, &before, nullptr);
  EXPECT_EQ(gSignals, 1);
  EXPECT_TRUE(socket.Connected());
}
#endif

}  // namespace
