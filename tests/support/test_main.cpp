#include <gtest/gtest.h>

namespace tavelund::testing {
void InstallTempHomeListener();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tavelund::testing::InstallTempHomeListener();
  return RUN_ALL_TESTS();
}
