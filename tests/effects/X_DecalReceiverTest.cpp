/*
 * Checks that a decal receiver hands each request to the service it was given, without altering
 * arguments, answers or exceptions. A fake service records the last call, and the tests compare
 * that record with what they passed in. Copying from a receiver without a service takes the
 * service away, after which creating a decal throws. The last test covers the message itself: how
 * it reads a decal's name and prints it.
 */
#include "effects/X_DecalReceiver.h"

#include "effects/X_DecalMessage.h"

#include "O_Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using V3 = M_Vector3Template<float>;
using M43 = M_Matrix4x3Template<float>;

// Rooms, decals and surface materials are only handed through, so any distinct addresses stand for them.
int roomStandIn = 0;
int decalStandIn = 0;
int materialStandIn = 0;
// These pointers may only be compared, never followed, since there is no real object behind them.
X_LevelRuntimeRoom* const kRoom = reinterpret_cast<X_LevelRuntimeRoom*>(&roomStandIn);
const X_SharedDBDecal* const kDecal = reinterpret_cast<const X_SharedDBDecal*>(&decalStandIn);
const X_SharedDBSurfaceMaterial* const kMaterial = reinterpret_cast<const X_SharedDBSurfaceMaterial*>(&materialStandIn);

// A decal service that knows one decal, "BulletHole", and writes down where it was asked to put one.
class FakeDecals final : public X_DecalInterface
{
public:
    const X_SharedDBDecal* checkCreateDecal(const X_DecalMessage_CreateDecal& message) override
    {
        // The unknown name raises an error, so the test can see that the receiver lets a service's
        // exception through.
        if (message.getDecalName() != "BulletHole") {
            O_Exception::raise<X_DecalException_MissingDecal>("X_Decal: Decal \"%s\" not defined in sharedDB",
                                                              message.getDecalName().c_str());
        }
        return kDecal;
    }
    void createDecal(const X_DecalMessage_CreateDecal& message, X_LevelRuntimeRoom* room, const M43& transform,
                     const X_SharedDBSurfaceMaterial* material, const V3& offset) override
    {
        // Keeps the address, not a copy, so the test can tell that the very same message arrived.
        // The message must outlive the comparison.
        m_message = &message;
        m_room = room;
        m_transform = transform;
        m_material = material;
        m_offset = offset;
        // Lets a test show that a call did not reach the service at all.
        ++m_created;
    }

    const X_DecalMessage_CreateDecal* m_message = nullptr;
    X_LevelRuntimeRoom* m_room = nullptr;
    M43 m_transform{};
    const X_SharedDBSurfaceMaterial* m_material = nullptr;
    V3 m_offset{};
    int m_created = 0;
};

// Messages are not movable, so they come by pointer.
std::unique_ptr<X_DecalMessage_CreateDecal> named(const char* name)
{
    auto message = std::make_unique<X_DecalMessage_CreateDecal>();
    message->parseArguments(name);
    return message;
}

// How the part holds its service is tested with the other receiver parts (tests/weapons/X_ReceiverPartTest.cpp).
TEST(XDecalReceiverTest, checkAndCreatePassTheServicesAnswersAndTheirArgumentsThroughUnchanged)
{
    FakeDecals service;
    X_DecalReceiver part;
    part.setImplementation(&service);

    EXPECT_EQ(part.checkCreateDecal(*named("BulletHole")), kDecal);
    try {
        (void)part.checkCreateDecal(*named("Scorch"));
        ADD_FAILURE() << "an unknown decal passed";
    } catch (X_DecalException_MissingDecal* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_Decal: Decal \"Scorch\" not defined in sharedDB");
    }

    // Held in a variable because its address is compared after the call; the temporaries above are
    // gone once their statement ends.
    const auto owned = named("BulletHole");
    const X_DecalMessage_CreateDecal& message = *owned;
    M43 transform;
    // Uneven values, so that a swapped, dropped or defaulted part would fail the comparison.
    transform.t = V3(4.0f, 5.0f, 6.0f);
    transform.R[1] = V3(1.0f, 0.0f, 0.0f);
    // The cast gives both entries one type, which the braced list needs.
    for (const X_SharedDBSurfaceMaterial* material :
         {kMaterial, static_cast<const X_SharedDBSurfaceMaterial*>(nullptr)}) {
        part.createDecal(message, kRoom, transform, material, V3(0.0f, -1.0f, 0.5f));
        EXPECT_EQ(service.m_message, &message);
        EXPECT_EQ(service.m_room, kRoom);
        EXPECT_EQ(service.m_transform, transform);
        EXPECT_EQ(service.m_material, material) << "none when a character was hit";
        EXPECT_EQ(service.m_offset, V3(0.0f, -1.0f, 0.5f));
    }

    // Taken after the successful calls, so the check at the end catches a call that throws but
    // still reaches the old service.
    const int created = service.m_created;
    part.copy(X_DecalReceiver());
    EXPECT_THROW(part.createDecal(message, kRoom, transform, nullptr, V3()), X_DecalException_NoService*)
        << "a part that took an empty part's service has none";
    EXPECT_EQ(service.m_created, created);
}

TEST(XDecalReceiverTest, createDecalReadsTheDecalNameAndPrintsItBack)
{
    const auto owned = named("\"Blood splash\"");
    const X_DecalMessage_CreateDecal& message = *owned;
    EXPECT_STREQ(message.getName(), "D_CreateDecal");
    // The quotes only delimit the name: they are removed on reading and do not come back in the
    // printed text.
    EXPECT_EQ(message.getDecalName(), "Blood splash");
    char printed[64];
    message.printArguments(printed, sizeof printed);
    EXPECT_STREQ(printed, "Blood splash");
}
} // namespace
