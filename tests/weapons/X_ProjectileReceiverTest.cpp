/*
 * Follows two projectile receivers through setting, copying and releasing, and checks after the
 * steps which service each holds and whether it counts as set.
 */
#include "weapons/X_ProjectileReceiver.h"

#include "projectiles/X_ProjectileImplementation.h"

#include <gtest/gtest.h>

namespace {

TEST(XProjectileReceiverTest, setCopyAndReleaseDecideWhichServiceThePartHolds)
{
    X_ProjectileImplementation first(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    X_ProjectileImplementation second(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    X_ProjectileReceiver a;
    X_ProjectileReceiver b;
    EXPECT_FALSE(a.isSet());

    a.setImplementation(&first);
    b.setImplementation(&second);
    // A copy that let go of its own service before reading the source would lose it here.
    b.copy(b);
    EXPECT_EQ(b.getImplementation(), &second) << "copying a part onto itself changes nothing";
    b.copy(a);
    EXPECT_TRUE(b.isSet());
    EXPECT_EQ(b.getImplementation(), &first);

    a.release();
    EXPECT_FALSE(a.isSet());
    EXPECT_EQ(a.getImplementation(), nullptr);
    b.copy(a);
    EXPECT_FALSE(b.isSet()) << "a copy of an empty part is empty";
    // Being set is tracked apart from the pointer, so null after setImplementation differs from
    // null after release.
    b.setImplementation(nullptr);
    EXPECT_TRUE(b.isSet()) << "set, even to no service";
}

} // namespace
