#include "system/thread_exit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvanel::system {
namespace {

// What a thread keeps is let go of by the time it has been joined, last
// kept first, and each thread keeps its own.
struct Kept {
  explicit Kept(std::vector<std::string>* log, std::string name = "own") : log(log), name(std::move(name)) {}
  ~Kept() { log->push_back(name); }
  std::vector<std::string>* log;
  std::string name;
};

TEST(ThreadExitTest, WhatAThreadKeepsGoesWhenItEndsLastKeptFirst) {
  std::vector<std::string> log;
  std::thread([&log] {
    for (const char* name : {"first", "second"}) {
      release_at_thread_exit(new Kept(&log, name), [](void* object) { delete static_cast<Kept*>(object); });
    }
    EXPECT_TRUE(log.empty());
  }).join();
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
}

TEST(ThreadExitTest, EachThreadHasItsOwnObjectMadeOnceAndReleasedOnce) {
  std::vector<std::string> log;
  Kept* seen[2] = {nullptr, nullptr};
  for (Kept*& slot : seen) {
    std::thread([&log, &slot] {
      slot = &thread_own<Kept>(&log);
      EXPECT_EQ(&thread_own<Kept>(&log), slot);
    }).join();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"own", "own"}));
}

}  // namespace
}  // namespace corvanel::system
