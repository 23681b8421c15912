// The receiver parts of the projectile, level-item and decal services share their holding of the service; their
// forwards are tested beside each part. Here because weapons/ is the lowest folder that sees all three.

#include "effects/X_DecalReceiver.h"
#include "weapons/X_LevelItemReceiver.h"
#include "weapons/X_ProjectileReceiver.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

namespace {
// The parts hold and compare a service's address but never call it here, so two distinct objects stand for two
// services.
struct alignas(std::max_align_t) StandIn
{
    unsigned char byte = 0;
};
StandIn firstStandIn;
StandIn secondStandIn;

template <class Part> class XReceiverPartTest : public ::testing::Test
{
protected:
    using Service = std::remove_pointer_t<decltype(std::declval<const Part&>().getImplementation())>;

    Service* const m_first = reinterpret_cast<Service*>(&firstStandIn);
    Service* const m_second = reinterpret_cast<Service*>(&secondStandIn);
};

struct PartName
{
    template <class Part> static std::string GetName(int)
    {
        if constexpr (std::is_same_v<Part, X_DecalReceiver>) {
            return "XDecalReceiver";
        } else if constexpr (std::is_same_v<Part, X_LevelItemReceiver>) {
            return "XLevelItemReceiver";
        } else {
            return "XProjectileReceiver";
        }
    }
};

using Parts = ::testing::Types<X_DecalReceiver, X_LevelItemReceiver, X_ProjectileReceiver>;
TYPED_TEST_SUITE(XReceiverPartTest, Parts, PartName);

TYPED_TEST(XReceiverPartTest, setCopyAndReleaseDecideWhichServiceThePartHolds)
{
    TypeParam a;
    TypeParam b;
    EXPECT_FALSE(a.isSet());

    a.setImplementation(this->m_first);
    b.setImplementation(this->m_second);
    b.copy(b);
    EXPECT_EQ(b.getImplementation(), this->m_second) << "copying a part onto itself changes nothing";
    b.copy(a);
    EXPECT_TRUE(b.isSet());
    EXPECT_EQ(b.getImplementation(), this->m_first);

    a.release();
    EXPECT_FALSE(a.isSet());
    EXPECT_EQ(a.getImplementation(), nullptr);
    b.copy(a);
    EXPECT_FALSE(b.isSet()) << "a copy of an empty part is empty";
    b.setImplementation(nullptr);
    EXPECT_TRUE(b.isSet()) << "set, even to no service";
}
} // namespace
