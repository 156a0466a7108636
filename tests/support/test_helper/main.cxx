//
// vantrel-render-test: the render helper with test hooks (see
// test_hooks.H), for the library's tests.
//

#include "test_hooks.H"

#include "isolation/helper/run.H"

int main(int argc, char **argv) {
  vantrel::Test_Hooks hooks(argc > 0 ? argv[0] : nullptr);
  return vantrel::run_helper(argc, argv, &hooks);
}
