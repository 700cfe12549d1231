// Test helpers for the thread status control: a fixture that leaves the
// process-wide control as it found it (all zero), settings loaders, and a
// thread that runs steps on request so that tests can interleave calls of
// several real threads deterministically.
#ifndef LLC_STATUS_TEST_CONTROL_H_
#define LLC_STATUS_TEST_CONTROL_H_

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "base/heap.h"
#include "llc/thrdstat.h"
#include "llc/trace.h"
#include "status/control.h"

namespace llc::test {

class ControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    llc::testing::FailAllocationAfter(-1);
    llc::testing::FailStatusLockInitAfter(-1, 0, 0);
    llc::testing::FailTlsAlloc(0);
    LLCThrdStat_FreeCtrl();
  }

  // Settings with a 4 KiB ring (or none with mask 0) and the given modes.
  static void LoadSettings(uint8_t perThread, uint32_t checkThread, uint32_t mask = 0xFFu,
                           uint32_t ringKiB = 4) {
    LLCTrace_SetIniInfo(nullptr, perThread, checkThread, "/tmp/llc-test", "trace.bin", 2, 64, mask,
                        5, 1, ringKiB);
  }
  static void Create(uint8_t perThread, uint32_t checkThread, uint32_t n) {
    LoadSettings(perThread, checkThread);
    ASSERT_EQ(LLCThrdStat_CreateCtrl(n), LLC_OK);
  }
};

struct Lookup {
  uint32_t result = 0xFFFFFFFFu;
  ThrdStatus* record = nullptr;
  ThrdStatHandle handle = nullptr;
  LLCErrorDetail detail{};
};

inline Lookup Get(uint32_t statusId, uint32_t threadId, uint32_t flags) {
  Lookup l;
  l.result = LLCThrdStat_GetThrdStatus(statusId, threadId, flags, &l.record, &l.handle, &l.detail);
  return l;
}

inline bool DetailIs(const LLCErrorDetail& d, uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3) {
  return d.detail[0] == d0 && d.detail[1] == d1 && d.detail[2] == d2 && d.detail[3] == d3;
}

// A thread that runs one step at a time: Run(f) executes f on it and waits.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    Run(nullptr);
    thread_.join();
  }
  void Run(std::function<void()> step) {
    std::unique_lock<std::mutex> lock(mutex_);
    step_ = std::move(step);
    pending_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !pending_; });
  }

 private:
  void Loop() {
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      cv_.wait(lock, [this] { return pending_; });
      std::function<void()> step = std::move(step_);
      bool stop = !step;
      if (step) step();
      pending_ = false;
      cv_.notify_all();
      if (stop) return;
    }
  }
  std::mutex mutex_;
  std::condition_variable cv_;
  std::function<void()> step_;
  bool pending_ = false;
  std::thread thread_;
};

}  // namespace llc::test

#endif  // LLC_STATUS_TEST_CONTROL_H_
