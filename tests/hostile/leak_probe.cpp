// Loses memory on purpose. Run through the test runner in the sanitizer
// build, it shows that LeakSanitizer checks the processes the tests start,
// with the options their environment gives them, and fails such a run.
#include <cstdlib>

int main() {
  void* volatile lost = malloc(4242);
  lost = nullptr;
  return lost == nullptr ? 0 : 1;
}
