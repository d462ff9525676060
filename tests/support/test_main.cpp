#include <gtest/gtest.h>

namespace tavelund::test_support {
void InstallTempHomeListener();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tavelund::test_support::InstallTempHomeListener();
  return RUN_ALL_TESTS();
}
