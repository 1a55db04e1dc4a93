#include "tests/common/GX512Rig.h"

#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Lifecycle, FirstActivationStartsTheTimer)
{
    TGX512Rig rig;
    EXPECT_FALSE(rig.f1->Timer1->isActive());
    rig.Activate();
    EXPECT_TRUE(rig.f1->Timer1->isActive());
    EXPECT_EQ(rig.f1->Timer1->interval(), 6000);
}

} // namespace
