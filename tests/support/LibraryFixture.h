#pragma once
// A content library on a temporary content folder of the test's own, with its error lines
// recorded: for the tests of the sound and sprite libraries.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Headless.h"

namespace zb::test {

/// `Library` is a ContentLibrary over the folder `folder` (e.g. "sounds") of the content root.
template <class Library>
class LibraryFixture : public ::testing::Test {
protected:
    explicit LibraryFixture(const char* folder) {
        std::filesystem::create_directories(root_ / folder);
        library_.SetContentRoot(root_);
    }
    /// Writes a file at `relative` from the content root.
    void Write(const std::filesystem::path& relative, const std::string& text) { dir_.Write(relative, text); }

    TempDir dir_;
    Recorder recorder_;
    const std::filesystem::path& root_ = dir_.path();
    std::vector<std::string>& errors_ = recorder_.errors;
    Library library_;
};

}  // namespace zb::test
