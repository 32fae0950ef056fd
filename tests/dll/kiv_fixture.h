// Tests that start from a freshly loaded kiv.dll: the library's state is per
// process and partly sticky, so every test loads its own copy and unloads it.
#pragma once
#include <gtest/gtest.h>

#include "kiv_library.h"

namespace kiv_test {

class FreshKiv : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_kiv(kiv, error)) << error;
    }
    void TearDown() override { EXPECT_TRUE(unload_kiv(kiv)) << "kiv.dll stayed loaded"; }

    KivLibrary kiv;
};

}  // namespace kiv_test
