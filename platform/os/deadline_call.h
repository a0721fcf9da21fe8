// A call into another process that may never return (the shell's start, when the shell's
// process is suspended) runs on a worker of its own, and the caller waits for it within a limit.
// When the limit passes the caller goes on without it; the worker is left to finish or to end
// with the process, and touches nothing of the caller's but what it was given.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

template <typename Result>
std::optional<Result> CallWithDeadline(std::function<Result()> call, unsigned limitMs) {
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
  std::future<Result> result = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (result.wait_for(std::chrono::milliseconds(limitMs)) != std::future_status::ready) return std::nullopt;
  return result.get();
}
