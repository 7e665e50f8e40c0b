// The app's cupsArrayIndex (app/cups_array_guard.cpp), linked here as in
// dmpr-app: it is the one every library's call finds, and walkers on two
// threads at different positions of one array each read their own element.
// libcups' own function sets the array's shared position and then reads it,
// so without the guard one walker reads the other's element now and then
// (about once in a thousand calls on a two-core machine); with it, never.
#include <gtest/gtest.h>

#include <cups/array.h>
#include <dlfcn.h>

#include <thread>

TEST(cups_array_index, every_call_finds_the_apps_function) {
  EXPECT_EQ(reinterpret_cast<void*>(&cupsArrayIndex), dlsym(RTLD_DEFAULT, "cupsArrayIndex"));
}

TEST(cups_array_index, walkers_on_two_threads_read_their_own_elements) {
  int first = 1, second = 2;
  cups_array_t* array = cupsArrayNew(nullptr, nullptr);
  ASSERT_NE(nullptr, array);
  cupsArrayAdd(array, &first);
  cupsArrayAdd(array, &second);
  constexpr long calls = 1000000;
  long wrong[2] = {0, 0};
  auto walk = [array](int position, const int* element, long* misses) {
    for (long i = 0; i < calls; ++i)
      if (cupsArrayIndex(array, position) != element) ++*misses;
  };
  std::thread one(walk, 0, &first, &wrong[0]);
  std::thread other(walk, 1, &second, &wrong[1]);
  one.join();
  other.join();
  cupsArrayDelete(array);
  EXPECT_EQ(0, wrong[0]);
  EXPECT_EQ(0, wrong[1]);
}
