// Tests that start from a freshly loaded kiv.dll: the library's state is per
// process and partly sticky, so every test loads its own copy and unloads it.
#pragma once
#include <gtest/gtest.h>

#include "kiv_library.h"
#include "recording_host.h"
#include "scratch_key.h"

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

// A started kiv.dll with one file, FILE_ID, whose restores record_restore keeps.
class OneFileKiv : public FreshKiv {
protected:
    static constexpr unsigned int FILE_ID = 7;

    void SetUp() override {
        FreshKiv::SetUp();
        if (HasFatalFailure()) return;
        restore_calls().clear();
        ASSERT_NE(kiv.init(0x0409, key_.host_key().c_str()), nullptr);
        kiv.initfile("doc.txt", FILE_ID, &record_restore, nullptr);
    }
    void TearDown() override {
        if (kiv.uninit) kiv.uninit();
        FreshKiv::TearDown();
    }

    // What the host gets back when it asks for the current snapshot.
    RestoreCall current() {
        restore_calls().clear();
        EXPECT_EQ(kiv.retrieve(FILE_ID), 1);
        return restore_calls().empty() ? RestoreCall{} : restore_calls().back();
    }

    ScratchKey key_;
};

}  // namespace kiv_test
