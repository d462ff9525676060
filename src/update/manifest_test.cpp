#include <gtest/gtest.h>
#include "update/manifest.h"
TEST(ManifestTest, Placeholder) {}
