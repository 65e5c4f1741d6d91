// The ground the save tests share (SaveFailureTest, FileIdentityTest,
// StreamTest): each case of their table runs in a scratch folder of its own,
// with 1252 as the ANSI code page.
#pragma once

#include <gtest/gtest.h>

#include "CodePageGuard.h"
#include "TestFiles.h"

namespace wksbind::testing {

template <class Case>
class SaveCaseTest : public ::testing::TestWithParam<Case> {
  protected:
    ScratchFolder folder_;
    const CodePageGuard western_{1252};
};

}  // namespace wksbind::testing
