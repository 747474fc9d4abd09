/*
 * Sets a name in a fresh thread, so the test thread keeps its own name, then reads it back with
 * pthread_getname_np to check that long names are cut to the 15 characters Linux keeps.
 */
#include "platform/thread_name.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>

namespace korvane {
namespace {

std::string NameInThread(std::string_view name) {
  std::string seen;
  std::thread([&] {
    SetCurrentThreadName(name);
    char buffer[32] = "";
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen = buffer;
  }).join();
  return seen;
}

TEST(ThreadName, IsSetAndCutToWhatTheKernelKeeps) {
  EXPECT_EQ(NameInThread("BookingThread"), "BookingThread");
  EXPECT_EQ(NameInThread("AVeryLongThreadNameIndeed"), "AVeryLongThread");
}

}  // namespace
}  // namespace korvane
