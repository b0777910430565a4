#pragma once
// Every registry test runs on its own root folder, removed after the test.
#include "registry/Registry.h"

#include "../TestFolder.h"

#include <gtest/gtest.h>

class RegistryFixture : public ::testing::Test {
protected:
    pftest::TestFolder folder_{"pfreg"};
    const std::filesystem::path& root_ = folder_.path();
    pfreg::ScopedRootFolder scope_{root_.string()};
};
