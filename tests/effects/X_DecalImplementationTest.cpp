// The decal service: what it builds from the decal definitions (pages, materials, texture records, parsed messages),
// what a hit sends and from where, the parental lock, the budgets, the level reset and the saved chunk.

#include "effects/X_DecalImplementation.h"
#include "effects/X_DecalMessage.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "shareddb/X_SharedDBDecal.h"
#include "tests/effects/ParticleWorldSupport.h"

#include "G_Image.h"
#include "O_MemoryFile.h"
#include "P_Map.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {
using namespace particletest;
using M43 = M_Matrix4x3Template<float>;
using V3 = M_Vector3Template<float>;

// A message that takes no surface material, which a decal may not send.
class DecalTestPlainMessage final
    : public X_MessageTemplate<DecalTestPlainMessage, X_MessageFamily<X_LaggedMessage>, "T_DecalPlain", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&DecalTestPlainMessage::m_text)

private:
    std::os m_text;
};
// Does nothing on purpose. The test only needs the service to be a receiver of this message, so
// that the refusal it expects turns on the missing surface material and not on an unhandled
// message.
void decalTestIgnorePlain(X_DecalImplementation&, const DecalTestPlainMessage&)
{}
} // namespace

X_REGISTER_MESSAGE_RECEIVER(X_DecalImplementation, DecalTestPlainMessage, &decalTestIgnorePlain, nullptr);

namespace {

std::string decalTexture(const char* material, const char* file, int dualSided, int adult)
{
    // Minimum and maximum radius are equal and both random settings are 0, so nothing about a
    // mark's shape is left to chance. The file argument names a pair: "hole" stands for hole.tga
    // and hole_a.tga, which SetUp has to write.
    return std::string("[") + material + "]\n{\nFilename = " + file + ".tga\nAlphaFilename = " + file +
           "_a.tga\nMinimumRadius = 0.1\nMaximumRadius = 0.1\nRotationRandom = 0\nBitmapFlipRandom = 0\n"
           "DualSided = " + std::to_string(dualSided) + "\nAdultContent = " + std::to_string(adult) + "\n}\n";
}

// "Hole": a plain texture for every material, a dual-sided adult one for metal, none on glass; it starts a spark.
std::string holeDecal(const std::string& message = "this->PS_StartEffect( Spark, \"\" );")
{
    // The default block comes before the metal one, and the construction test expects the texture
    // records in that order. The message text goes in unchanged, so a test can swap in one that
    // must be refused.
    return "[Hole]\n{\n[Materials]\n{\n" + decalTexture("default", "hole", 0, 0) +
           decalTexture("metal", "metal", 1, 1) + "}\n[NoDecalMaterial]\n{\nName = glass\n}\n[message]\n{\nString = " +
           message + "\n}\n}\n";
}

class XDecalImplementationTest : public ParticleWorldTest
{
protected:
    void SetUp() override
    {
        ParticleWorldTest::SetUp();
        // The emitter lives 4 seconds, so a spark is still running after the short update the
        // tests make. The file has to exist before definitions() reads the list that names it.
        writeParticles(emitterFile(4.0f), "Particles/spark.ps");
        definitions(effectOf("Spark", {}, entryOf("Default", nullptr, "spark.ps", 1)));
        // The service is given a plain pointer to the particle list. A later call of definitions()
        // would destroy that list under it, so the list is made first and left alone.
        m_particleService = std::make_unique<X_ParticleSystemImplementation>(m_particles.get(), "Combination.rps", false);
        const std::string folder = m_db.path() + "/Decals/";
        std::filesystem::create_directories(folder);
        // Only the sizes matter here: 32 and 16 pixels make the two rectangles on the shared page
        // easy to tell apart.
        G_Image(32, 32).save((folder + "hole.tga").c_str());
        G_Image(32, 32).save((folder + "hole_a.tga").c_str());
        G_Image(16, 16).save((folder + "metal.tga").c_str());
        G_Image(16, 16).save((folder + "metal_a.tga").c_str());
    }
    void TearDown() override
    {
        // The decal service was built on plain pointers to the definitions and the particle
        // service, so it goes first. The particle list follows last, in the base TearDown.
        m_service.reset();
        m_decals.reset();
        m_particleService.reset();
        // The lock belongs to the class and not to one service, so it would carry over into later
        // tests.
        X_DecalImplementation::setParentalLock(false);
        ParticleWorldTest::TearDown();
    }

    // Replaces the definitions and the service together. If the service's constructor throws,
    // m_service stays null while m_decals holds the new definitions, a state TearDown copes with.
    X_DecalImplementation& build(const std::string& text)
    {
        m_service.reset();
        m_decals.reset();
        m_db.write("Decals/Decals.txt", text);
        m_decals = std::make_unique<X_SharedDBDecalContainer>("Decals", "Decals.txt", *m_materials);
        m_service = std::make_unique<X_DecalImplementation>(m_decals.get(), nullptr, m_particleService.get(), false);
        return *m_service;
    }
    // Sends one "Hole" decal message through the check and then the creation, as a hit at the
    // given place. A null material stands for a hit on a character.
    void hit(const char* material, const M43& where = M43())
    {
        X_DecalMessage_CreateDecal line;
        line.parseArguments("Hole");
        m_service->checkCreateDecal(line);
        m_service->createDecal(line, nullptr, where, material ? m_materials->find(material) : nullptr, V3());
    }

    // Members are destroyed in reverse order of declaration, so this order also takes the decal
    // service down before what it points to.
    std::unique_ptr<X_ParticleSystemImplementation> m_particleService;
    std::unique_ptr<X_SharedDBDecalContainer> m_decals;
    std::unique_ptr<X_DecalImplementation> m_service;
};

TEST_F(XDecalImplementationTest, construction)
{
    X_DecalImplementation& service = build(holeDecal());
    ASSERT_EQ(service.getPages().size(), 1u) << "both bitmaps share one page";
    // The 32-pixel bitmap takes x 0 to 32 and the 16-pixel one x 32 to 48, on a page 64 wide and
    // 32 high. The second therefore starts at 32/64 = 0.5 and is 16/32 = 0.5 high.
    EXPECT_STREQ(service.getPages()[0]->getName(), "Decal map combination 64x32 (2 bitmaps)");
    EXPECT_EQ(service.getDualSidedMaterials().size(), 1u);
    EXPECT_EQ(service.getOneSidedMaterials().size(), 1u);
    // The outer list has one element per decal, the inner one an element per texture block. Glass
    // adds none.
    ASSERT_EQ(service.getTextureRecords().size(), 1u);
    const std::vector<X_DecalTextureRecord>& records = service.getTextureRecords()[0];
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].material, service.getOneSidedMaterials()[0].get()) << "default is one-sided";
    EXPECT_EQ(records[1].material, service.getDualSidedMaterials()[0].get()) << "metal is dual-sided";
    EXPECT_FLOAT_EQ(records[0].originU, 0.0f);
    EXPECT_FLOAT_EQ(records[0].sizeU, 0.5f);
    EXPECT_FLOAT_EQ(records[1].originU, 0.5f) << "the 16-pixel bitmap beside the 32-pixel one";
    EXPECT_FLOAT_EQ(records[1].sizeV, 0.5f);
    ASSERT_EQ(service.getMessages()[0].size(), 1u) << "parsed once, with \"this\" bound to the service";
    EXPECT_STREQ(service.getMessages()[0][0]->getName(), "PS_StartEffect");

    X_DecalMessage_CreateDecal unknown;
    unknown.parseArguments("Scorch");
    try {
        // Parsing accepts any name; the check is what looks it up in the definitions. Exceptions
        // here are thrown as pointers, hence the catch by pointer.
        service.checkCreateDecal(unknown);
        ADD_FAILURE() << "accepted";
    } catch (X_DecalException_MissingDecal* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_Decal: Decal \"Scorch\" not defined in sharedDB");
    }
}

TEST_F(XDecalImplementationTest, aDecalMessageThatTakesNoMaterialIsRefusedWhenTheServiceIsBuilt)
{
    const int live = X_DecalImplementation::getLiveCount();
    try {
        build(holeDecal("this->T_DecalPlain( x );"));
        ADD_FAILURE() << "built";
    } catch (X_DecalException_NotMaterialDependentMessageBased* e) {
        EXPECT_STREQ(e->getErrorMessage(), "X_Decal: Message \"T_DecalPlain\" not material dependent");
    }
    // An object whose constructor throws never runs its own destructor, so an instance counted
    // before the throw would still show up here.
    EXPECT_EQ(X_DecalImplementation::getLiveCount(), live);
}

// What a hit sends is saved with the service and read back: its effects keep the material they were started with,
// the one a hit on a character makes included.
TEST_F(XDecalImplementationTest, aHitSendsTheDecalsMessagesWithItsMaterialUnlessTheLockForbidsIt)
{
    struct Case
    {
        const char* what;
        const char* material; // null: a character
        bool lock;
        const char* sentWith; // null: nothing sent
    };
    // Adult content is what the lock stops: metal has AdultContent 1 and sends nothing, default
    // has 0 and still sends. Glass stands in the NoDecalMaterial block, which withholds the mark
    // but not the message.
    const Case cases[] = {
        {"a character", nullptr, false, X_MaterialDependentMessageBase::kCharacterMaterial},
        {"the default texture", "default", false, "default"},
        {"a material without marks still sounds and sparks", "glass", false, "glass"},
        {"adult content without the lock", "metal", false, "metal"},
        {"adult content under the lock", "metal", true, nullptr},
        {"plain content under the lock", "default", true, "default"},
    };
    X_DecalImplementation& service = build(holeDecal());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the effects of the case before, so that a count of 1 can only come from this hit.
        service.reset();
        X_DecalImplementation::setParentalLock(c.lock);
        hit(c.material);
        if (!c.sentWith) {
            EXPECT_EQ(service.getCount(), 0);
            continue;
        }
        // An ASSERT leaves the whole test, needed because the next line uses the first system
        // without checking it.
        ASSERT_EQ(service.getCount(), 1);
        EXPECT_STREQ(service.getFirstSystem()->getMaterialName(), c.sentWith);
        O_MemoryFile saved;
        service.save(saved);
        service.reset();
        X_LevelRuntimeRoomContainer rooms;
        O_MemoryFile in(saved.getData(), saved.getSize());
        // Caught inside the loop so that a failed load reports its text under the case's name and
        // the remaining cases still run.
        try {
            service.load(in, &rooms);
        } catch (O_Exception* e) {
            ADD_FAILURE() << e->getErrorMessage();
            continue;
        }
        ASSERT_EQ(service.getCount(), 1);
        EXPECT_STREQ(service.getFirstSystem()->getMaterialName(), c.sentWith);
    }
}

TEST_F(XDecalImplementationTest, effectsStartAtTheLastDecalAndStayThereWhileTheServiceRuns)
{
    X_DecalImplementation& service = build(holeDecal());
    const M43 first(M_Matrix3Template<float>(), V3(1.0f, 2.0f, 3.0f));
    const M43 second(M_Matrix3Template<float>(), V3(-4.0f, 0.0f, 8.0f));
    hit("default", first);
    // A deliberately invalid, non-null pointer that is never followed: finding null afterwards
    // proves that the call wrote it.
    X_LevelRuntimeRoom* room = reinterpret_cast<X_LevelRuntimeRoom*>(1);
    M43 where;
    service.getDecalTransform(room, where);
    EXPECT_EQ(room, nullptr);
    EXPECT_EQ(where.t, first.t);
    hit("default", second);
    ASSERT_EQ(service.getCount(), 2);
    nextFrame();
    service.update(X_TimeUpdate(0.05f, 0.05f, 1.0f));
    // The list runs newest first, so the second hit's spark is at its head and the first hit's is
    // the sibling. Had the older one followed the last decal, it would now be at (-4, 0, 8).
    X_ParticleSystem* older = service.getFirstSystem()->getNextSibling();
    EXPECT_EQ(older->getMatrix().t, first.t) << "the first spark stays where it started";
    EXPECT_EQ(service.getFirstSystem()->getMatrix().t, second.t);
    service.reset();
    EXPECT_EQ(service.getCount(), 0) << "the level's end gives the effects back";
}

TEST_F(XDecalImplementationTest, budgetsAreTheServicesOwn)
{
    X_DecalImplementation& service = build(holeDecal());
    service.setMaximumTrianglesPerRoom(275);
    service.setMaximumTrianglesPerDynamicObject(50);
    service.setAllocationGranularity(550);
    EXPECT_EQ(X_DecalImplementation::getMaximumTrianglesPerRoom(), 275);
    EXPECT_EQ(X_DecalImplementation::getMaximumTrianglesPerDynamicObject(), 50);
    EXPECT_EQ(X_DecalImplementation::getAllocationGranularity(), 550);
    // The budgets are read through the class and outlive this service, so the small test values
    // must not stay behind. The checks above are EXPECTs, so a failed one still reaches these
    // lines.
    service.setMaximumTrianglesPerRoom(1100);
    service.setMaximumTrianglesPerDynamicObject(200);
    service.setAllocationGranularity(1100);
}

TEST_F(XDecalImplementationTest, theChunkRoundTripsAndOtherVersionsAndShortChunksAreRefused)
{
    X_DecalImplementation& service = build(holeDecal());
    hit("default");
    O_MemoryFile saved;
    service.save(saved);
    // Empties the service, so the effect counted after the load can only have come from the chunk.
    service.reset();
    X_LevelRuntimeRoomContainer rooms;
    O_MemoryFile in(saved.getData(), saved.getSize());
    service.load(in, &rooms);
    ASSERT_EQ(service.getCount(), 1);
    O_MemoryFile again;
    service.save(again);
    // Built from pointer ranges because the chunk may hold zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(std::string(again.getData(), again.getData() + again.getSize()),
              std::string(saved.getData(), saved.getData() + saved.getSize()));

    O_MemoryFile newer;
    // Version 2, where the other bad chunk carries version 1 but no content.
    newer.createChunk(0, 2);
    newer.closeChunk();
    O_MemoryFile empty;
    empty.createChunk(0, 1);
    empty.closeChunk();
    for (O_MemoryFile* bad : {&newer, &empty}) {
        // The bad chunks go through a file on disk so that the refusal has a file name to report.
        // Both use the same path, one after the other.
        const std::string path = m_db.path() + "/game.sav";
        ASSERT_EQ(bad->save(path.c_str()), 1);
        O_MemoryFile badIn(path.c_str());
        try {
            service.load(badIn, &rooms);
            ADD_FAILURE() << "loaded";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("game.sav"), std::string::npos) << e->getErrorMessage();
        }
    }
}

} // namespace
