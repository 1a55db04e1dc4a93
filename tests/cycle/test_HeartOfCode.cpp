#include "tests/common/GX512Rig.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

TEST(HeartOfCode, CountsCyclesInTheLabel)
{
    TGX512Rig rig;
    rig.Activate();
    rig.RunCycles(3);
    EXPECT_EQ(rig.f1->liCycles, 3);
    EXPECT_EQ(rig.f1->laCycles->text(), "Cycles: 3");
}

} // namespace
