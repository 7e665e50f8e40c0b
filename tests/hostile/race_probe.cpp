// Races on purpose: two threads bump one counter with nothing ordering the
// two writes. Run through the test runner in the ThreadSanitizer build, it
// shows that the processes the tests start are checked for data races and
// that a race fails the run.
#include <thread>

int race_counter = 0;  // written by both threads, unguarded

int main() {
  std::thread first([] { ++race_counter; });
  std::thread second([] { ++race_counter; });
  first.join();
  second.join();
  return 0;
}
