// The particle-system part of an object: starting and stopping effects, when finished effects go back to their
// pools, following the owner, saving and loading, and the PS_ messages themselves.

#include "effects/X_ParticleSystemReceiver.h"
#include "effects/PSFactory.h"
#include "effects/X_ParticleSystemException.h"
#include "effects/X_ParticleSystemImplementation.h"
#include "effects/X_ParticleSystemMessage.h"
#include "messages/X_MaterialDependentMessageBase.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/effects/ParticleWorldSupport.h"
#include "tests/support/ForgedNumbers.h"
#include "tests/support/MemoryFileBytes.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {
using namespace particletest;
using M43 = M_Matrix4x3Template<float>;

// An owner with the parts "" (itself) and "Hand", standing where the test puts it.
class PartOwner final : public X_ParticleSystemReceiver
{
public:
    // The empty name stands for the owner itself. The first character is read without a test for
    // null, so callers must pass a string.
    bool hasAttachmentPoint(const char* name) override { return !name[0] || strcasecmp(name, "Hand") == 0; }
    void getReceiverPlacement(X_LevelRuntimeRoom*& room, M43& transform) override
    {
        // Both arguments are outputs. The null room means this owner stands in no room; the tests
        // need its matrix alone.
        room = nullptr;
        transform = place;
    }
    // Any name but Hand, the empty one included, gets a default matrix, so an effect on the owner
    // itself has no offset.
    M43 getAttachmentTransform(const char* name) override { return strcasecmp(name, "Hand") == 0 ? hand : M43(); }

    // Tests write these two matrices directly; a change to the owner's place reaches a running
    // system with the next update of an active owner.
    M43 place;
    M43 hand;
};

// Messages are not copied: a line is held by its own small record.
struct StartLine
{
    // The material is not part of the argument text, so it is set separately after the parse.
    explicit StartLine(const char* arguments, const char* material = "default")
    {
        message.parseArguments(arguments);
        message.setMaterialName(material);
    }
    X_ParticleSystemMessage_PlayAnimation message;
};

struct StopLine
{
    explicit StopLine(const char* arguments) { message.parseArguments(arguments); }
    X_ParticleSystemMessage_StopEmission message;
};

// Walks the sibling links from the first system and gives name/material/part for each. New systems
// go in at the front, so the list reads from the newest to the oldest, and a system on the owner
// itself ends in a bare slash.
std::vector<std::string> namesOf(const X_ParticleSystemReceiver& part)
{
    std::vector<std::string> names;
    for (X_ParticleSystem* s = part.getFirstSystem(); s; s = s->getNextSibling()) {
        names.push_back(std::string(s->P_UserData::getName()) + "/" + s->getMaterialName() + "/" + s->getParentName());
    }
    return names;
}

// Gives an owner bound to a running service and four effects that differ in one setting each:
// Flash is plain, Smoke loops, Blood is adult content and Rain depends on the detail level.
class XParticleSystemReceiverTest : public ParticleWorldTest
{
protected:
    void SetUp() override
    {
        ParticleWorldTest::SetUp();
        writeParticles(emitterFile(0.5f, 20.0f, 0.2f), "Particles/short.ps");
        writeParticles(emitterFile(6.0f, 20.0f, 0.2f), "Particles/long.ps");
        EffectSettings looping;
        looping.looping = 1;
        EffectSettings adult;
        adult.adultContent = 1;
        EffectSettings detailed;
        // With this value Rain is off at detail level 1, which the test of silent refusals uses.
        detailed.availableInDetailLevels = 2;
        definitions(effectOf("Flash", {}, entryOf("Default", nullptr, "short.ps", 1)) +
                    effectOf("Smoke", looping, entryOf("Default", nullptr, "long.ps", 1)) +
                    effectOf("Blood", adult, entryOf("Default", nullptr, "short.ps", 1)) +
                    effectOf("Rain", detailed, entryOf("Default", nullptr, "short.ps", 1)));
        m_service = std::make_unique<X_ParticleSystemImplementation>(m_particles.get(), "Combination.rps", false);
        // Without a service the owner refuses the checks and starts nothing, so it is bound before
        // any test body runs.
        m_owner.setService(m_service.get());
        // Starting at 10 leaves room for the tests that mark a system as last drawn five frames
        // ago.
        setGameFrameNumber(10);
    }
    void TearDown() override
    {
        // The owner's systems belong to the service's pools, so they are given back before the
        // service goes.
        m_owner.removeAll();
        m_service.reset();
        // The lock and the drawing switch are static and would otherwise carry over into the next
        // test.
        X_ParticleSystemReceiver::setParentalLock(false);
        X_ParticleSystemReceiver::setDrawParticles(false);
        ParticleWorldTest::TearDown();
    }

    // Sends a start the way the message is meant to be handled, first the check and then the
    // receive. It returns the new system, or null when the start was quietly refused; an unknown
    // name throws out of the check instead.
    X_ParticleSystem* start(const char* arguments, const char* material = "default")
    {
        const StartLine line(arguments, material);
        const X_ParticleSystemMessage_PlayAnimation& message = line.message;
        m_owner.checkStartEffect(message);
        // The count decides whether something started. After a refusal the first system may be an
        // older one, and returning it would look like success.
        const int before = m_owner.getCount();
        m_owner.receiveStartEffect(message);
        return m_owner.getCount() > before ? m_owner.getFirstSystem() : nullptr;
    }
    // The used systems of every pool.
    static int usedSystems()
    {
        int used = 0;
        // Goes through the static factory map, so it counts systems started by any owner, not just
        // m_owner.
        for (const auto& [name, factory] : X_ParticleSystemImplementation::getFactories()) {
            for (const auto& [file, record] : factory->getPools()) {
                used += record.pool->getUsedCount();
            }
        }
        return used;
    }

    std::unique_ptr<X_ParticleSystemImplementation> m_service;
    PartOwner m_owner;
};

TEST_F(XParticleSystemReceiverTest, anEmptyPartIsIdleAndFinishedAndItsUpdateDoesNothing)
{
    EXPECT_TRUE(m_owner.isIdle());
    EXPECT_TRUE(m_owner.isFinished());
    m_owner.update(X_TimeUpdate(0.1f, 0.0f, 1.0f), true);
    EXPECT_EQ(m_owner.getCount(), 0);
}

TEST_F(XParticleSystemReceiverTest, aSystemGoesWhenItDiedOutOrRanUnseenTooLongAndALoopingOneOnlyOnceStopped)
{
    // One row sets up a system's state before a single owner update and says whether the system
    // survives it.
    struct Case
    {
        const char* effect;
        // Becomes a last drawn frame one before the current one when true, and five before it when
        // false.
        bool drawnLastFrame;
        bool stopped;
        bool ownerActive;
        float age; // seconds before the update, unseen
        bool stays;
    };
    // The timeout overrides death only for what is not simulated: an unseen Flash aged 0.5 s has
    // died out but stays, since 0.5 + 0.05 is below 1 s, while one aged 1.5 s goes. A Smoke that
    // was never stopped stays even at 1.5 s.
    const Case cases[] = {
        // drawn, simulated: a dead non-looping system goes; a looping one only once stopped and dead
        {"Flash", true, false, true, 2.0f, false},
        {"Flash", true, false, true, 0.0f, true},
        {"Smoke", true, false, true, 2.0f, true},
        {"Smoke", true, true, true, 2.0f, false},
        // unseen or owner asleep: gone after the timeout (1 s), looping ones only once stopped
        {"Flash", false, false, true, 0.5f, true},
        {"Flash", false, false, true, 1.5f, false},
        {"Flash", true, false, false, 1.5f, false},
        {"Smoke", false, false, true, 1.5f, true},
        {"Smoke", false, true, true, 1.5f, false},
        {"Smoke", false, true, false, 0.5f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.effect << " drawn " << c.drawnLastFrame << " stopped " << c.stopped
                                        << " active " << c.ownerActive << " age " << c.age);
        X_ParticleSystem* system = start((std::string(c.effect) + ", \"\"").c_str());
        ASSERT_NE(system, nullptr);
        // The system's own frames: aged, or stopped, and then left until its particles died out (a looping
        // system that still emits never does).
        const auto simulate = [system](float seconds) {
            nextFrame();
            // Naming the class calls its own update directly, past any override. The owner's
            // update is not involved, so nothing is removed while the row is being set up.
            system->X_ParticleSystem::update(X_TimeUpdate(seconds, 0.0f, 1.0f));
        };
        const auto settle = [&] {
            // At most 100 steps of 0.1 s, ten seconds in all. The limit is what ends the loop for
            // a looping system, which stays active while it emits.
            for (int i = 0; i < 100 && system->isActive(); ++i) {
                simulate(0.1f);
            }
        };
        // A row with age 0 skips this, so its system is still alive when the owner is updated.
        if (c.age > 0.0f) {
            simulate(c.age);
            settle();
            // The unseen time is added on its own, once. The settling steps above may run far
            // longer than the row's age and must not decide the timeout.
            system->addElapsedTime(X_TimeUpdate(c.age, 0.0f, 1.0f));
        }
        // A stopped system still has particles in the air, so it is run on until they are gone;
        // the row is about a system both stopped and dead.
        if (c.stopped) {
            m_owner.stopAllEmissions();
            settle();
        }
        nextFrame();
        // Set after the frame moves on, because it is measured against the new number: in frame
        // 30, drawn means 29 and not drawn means 25.
        system->setLastRenderedFrame(c.drawnLastFrame ? getGameFrameNumber() - 1 : getGameFrameNumber() - 5);
        m_owner.update(X_TimeUpdate(0.05f, 0.0f, 1.0f), c.ownerActive);
        EXPECT_EQ(m_owner.getCount(), c.stays ? 1 : 0);
        EXPECT_EQ(usedSystems(), c.stays ? 1 : 0) << "what goes is back in its pool";
        // Rows that keep their system would otherwise pass it on to the next row and spoil its
        // counts.
        m_owner.releaseAllSystems();
        EXPECT_EQ(usedSystems(), 0);
    }
}

TEST_F(XParticleSystemReceiverTest, stopAllEmissionsMatchesTheParentInAnyCaseAndTheEmptyNameMeansNoParent)
{
    // Three starts with the part written in different ways. Listed newest first they are the Flash
    // on HAND, the Smoke on hand and the Smoke on the owner itself.
    start("Smoke, \"\"");
    start("Smoke, hand");
    start("Flash, HAND");
    m_owner.checkStopAllEmissions(StopLine("Hand").message);
    m_owner.receiveStopAllEmissions(StopLine("Hand").message);
    std::vector<bool> stopped;
    for (X_ParticleSystem* s = m_owner.getFirstSystem(); s; s = s->getNextSibling()) {
        stopped.push_back(s->isEmissionStopped());
    }
    // Both systems on the hand have stopped, whatever the case of the name; the last entry, on the
    // owner itself, still emits.
    EXPECT_EQ(stopped, (std::vector<bool>{true, true, false}));
    // The empty name does not mean every system: it picks those without a part, which leaves the
    // third one in the list.
    m_owner.receiveStopAllEmissions(StopLine("\"\"").message);
    EXPECT_TRUE(m_owner.getFirstSystem()->getNextSibling()->getNextSibling()->isEmissionStopped());
    EXPECT_FALSE(m_owner.isFinished()) << "looping systems never finish";
}

TEST_F(XParticleSystemReceiverTest, effectsOffAtTheDetailLevelOrAdultUnderTheLockStartNothingSilently)
{
    X_SharedDBParticle::setParticleDetailLevel(1);
    // A start that is switched off returns null and does not throw. The check inside the helper
    // would have let an exception through and failed the test.
    EXPECT_EQ(start("Rain, \"\""), nullptr);
    EXPECT_NE(start("Blood, \"\""), nullptr);
    X_ParticleSystemReceiver::setParentalLock(true);
    EXPECT_EQ(start("Blood, \"\""), nullptr);
    EXPECT_NE(start("Flash, \"\""), nullptr);
    // The two are the Blood started before the lock and the Flash after it. Setting the lock does
    // not remove an effect that is already running.
    EXPECT_EQ(m_owner.getCount(), 2);
}

TEST_F(XParticleSystemReceiverTest, theChecksRefuseUnknownEffectsAndPartsWithTheirTextsAndAnUnboundPartRefusesAll)
{
    // The flag picks the message the line is parsed as: true for a start, false for a stop, which
    // names a part and no effect.
    struct Case
    {
        const char* line;
        bool start;
        const char* text;
    };
    // An effect that is not found is quoted in lower case, so Fog becomes fog and even the J after
    // the escape byte becomes j. A missing part keeps its spelling, and so does the effect named
    // beside it.
    const Case cases[] = {
        {"Fog, \"\"", true, "Particle system \"fog\" not found."},
        {"Flash, Foot", true, "Particle system \"Flash\" parent object \"Foot\" not found."},
        {"Foot", false, "Particle system parent object \"Foot\" not found."},
        // Names from a script are repeated with their unprintable bytes escaped.
        {"\"Fog\x1b[2J\", \"\"", true, "Particle system \"fog\\x1b[2j\" not found."},
        {"Flash, \"Foot\x1b[2J\"", true, "Particle system \"Flash\" parent object \"Foot\\x1b[2J\" not found."},
        {"\"Foot\x1b[2J\"", false, "Particle system parent object \"Foot\\x1b[2J\" not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const O_Exception* e = failureOf([&] {
            if (c.start) {
                m_owner.checkStartEffect(StartLine(c.line).message);
            } else {
                m_owner.checkStopAllEmissions(StopLine(c.line).message);
            }
        });
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->getErrorMessage(), c.text);
    }
    // This owner never gets a service. Both checks must throw, while the receive, called without
    // its check, must start nothing and not fail.
    PartOwner unbound;
    EXPECT_NE(failureOf([&] { unbound.checkStartEffect(StartLine("Flash, \"\"").message); }), nullptr);
    EXPECT_NE(failureOf([&] { unbound.checkStopAllEmissions(StopLine("\"\"").message); }), nullptr);
    unbound.receiveStartEffect(StartLine("Flash, \"\"").message);
    EXPECT_EQ(unbound.getCount(), 0);
}

TEST_F(XParticleSystemReceiverTest, saveThenLoadRestoresNamesMaterialsAndPartsInReverseOrder)
{
    // The two systems differ in name, material and part, so a value restored to the wrong system
    // would show.
    start("Flash, \"\"", "metal");
    start("Smoke, Hand", "glass");
    O_MemoryFile file;
    m_owner.save(file);
    X_LevelRuntimeRoomContainer rooms;

    PartOwner copy;
    copy.setService(m_service.get());
    // The copy already runs an effect before the load. Its final list has two entries and not
    // three, so loading replaces what was running.
    copy.receiveStartEffect(StartLine("Flash, \"\"").message);
    O_MemoryFile in(file.getData(), file.getSize());
    copy.load(in, rooms);
    // The load must stop exactly at the end of the chunk, or whatever follows it in a real save
    // would be read from the wrong place.
    EXPECT_EQ(in.getPosition(), file.getSize());
    EXPECT_EQ(namesOf(m_owner), (std::vector<std::string>{"smoke/glass/Hand", "flash/metal/"}));
    // The save writes the list from the front, smoke and then flash. Loading puts each one in at
    // the front again, so flash ends up first.
    EXPECT_EQ(namesOf(copy), (std::vector<std::string>{"flash/metal/", "smoke/glass/Hand"}));
    // The copy's systems come from the same service as the owner's and go back to its pools before
    // the copy is destroyed.
    copy.removeAll();
}

// An effect keeps the material and the part it was started with, and a save reads back each the game starts one with:
// no material (a line given none), "default" (a line's own until given another), a hit on a character's, a surface's
// and a longer name cut to the length kept, on the owner itself or on a part it has.
TEST_F(XParticleSystemReceiverTest, eachMaterialAndPartTheGameStartsAnEffectWithIsReadBackFromASave)
{
    const std::string longer = "a-material-name-longer-than-an-effect-keeps";
    // Each row is one start and the single name/material/part text expected after loading. The
    // material is a string because one row is longer than the kept length.
    const struct
    {
        const char* arguments;
        std::string material;
        std::string loaded; // name/material/part
    } rows[] = {
        {"Flash, \"\"", "", "flash//"},
        {"Flash, \"\"", "default", "flash/default/"},
        {"Flash, \"\"", X_MaterialDependentMessageBase::kCharacterMaterial,
         std::string("flash/") + X_MaterialDependentMessageBase::kCharacterMaterial + "/"},
        {"Flash, \"\"", "glass", "flash/glass/"},
        {"Flash, \"\"", longer, "flash/" + longer.substr(0, X_ParticleSystem::kMaterialNameLength) + "/"},
        {"Flash, Hand", "metal", "flash/metal/Hand"},
    };
    X_LevelRuntimeRoomContainer rooms;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loaded);
        // Leaves one system per save, so the loaded list can be compared with a single entry.
        m_owner.releaseAllSystems();
        ASSERT_NE(start(row.arguments, row.material.c_str()), nullptr);
        O_MemoryFile file;
        m_owner.save(file);
        PartOwner copy;
        copy.setService(m_service.get());
        O_MemoryFile in(file.getData(), file.getSize());
        EXPECT_EQ(failureOf([&] { copy.load(in, rooms); }), nullptr);
        EXPECT_EQ(namesOf(copy), std::vector<std::string>{row.loaded});
        copy.removeAll();
    }
}

TEST_F(XParticleSystemReceiverTest, aRefusedChunkNamesTheFileAndLeavesTheRunningSystemsAsTheyWere)
{
    start("Flash, \"\"");
    const std::vector<std::string> before = namesOf(m_owner);
    // Writes a chunk with the given body to a real file, because the error has to name the file it
    // came from. The version defaults to 1, so a case spoils it only on purpose.
    const auto chunk = [](const std::function<void(O_MemoryFile&)>& body, unsigned version = 1) {
        O_MemoryFile file;
        file.createChunk(X_ParticleSystemReceiver::kChunk, version);
        body(file);
        file.closeChunk();
        file.save("part.sav");
    };
    // Serves as a source of well-formed system data. It comes from no pool and is never started.
    X_ParticleSystem good;
    struct Case
    {
        const char* what;
        std::function<void()> write;
    };
    // Each case breaks one thing: a version of 2, a count of 1000 with no entries behind it, an
    // effect that is not defined, and a second entry that ends after its names.
    const Case cases[] = {
        {"version", [&] { chunk([](O_MemoryFile& f) { f << 0; }, 2); }},
        {"count beyond the bytes", [&] { chunk([](O_MemoryFile& f) { f << 1000; }); }},
        {"unknown effect",
         [&] {
             chunk([&](O_MemoryFile& f) {
                 f << 1 << std::os("fog") << std::os("default");
                 good.save(f);
             });
         }},
        {"second system cut short",
         [&] {
             // The first of the two entries is complete. The load must still leave the running
             // systems alone, so it cannot swap anything in until the last entry has been read.
             chunk([&](O_MemoryFile& f) {
                 f << 2 << std::os("flash") << std::os("default");
                 good.save(f);
                 f << std::os("flash") << std::os("default");
             });
         }},
    };
    X_LevelRuntimeRoomContainer rooms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        O_MemoryFile in("part.sav");
        const O_Exception* e = failureOf([&] { m_owner.load(in, rooms); });
        ASSERT_NE(e, nullptr);
        EXPECT_NE(std::string(e->getErrorMessage()).find("part.sav"), std::string::npos) << e->getErrorMessage();
        // Comparing with the list taken before the loop also shows that no earlier case left a
        // change behind.
        EXPECT_EQ(namesOf(m_owner), before);
    }
}

// The effect and the part it was started on are looked up as they are read: a name the content or the owner lacks is
// refused naming its byte, and the running systems stay.
TEST_F(XParticleSystemReceiverTest, aSavedEffectOrPartTheContentOrTheOwnerLacksIsRefusedNamingItsByte)
{
    // Gives the save one effect, one material and one part by name, so each can be altered by
    // itself.
    start("Smoke, Hand", "glass");
    O_MemoryFile file;
    m_owner.save(file);
    const std::vector<unsigned char> bytes = bytesOf(file);
    const std::vector<std::string> before = namesOf(m_owner);
    struct Row
    {
        const char* what;
        const char* from;
        const char* to;
        const char* lacking;
    };
    // Each replacement is as long as the name it replaces, so the rest of the chunk keeps its
    // position and the lookup is the thing that fails. The last row ends in an unprintable byte,
    // which the message must show escaped.
    const Row rows[] = {
        {"particle system", "smoke", "smokx", "which the content lacks"},
        {"material", "glass", "glasx", "which no surface has"},
        {"parent object", "Hand", "Hanx", "which the object lacks"},
        {"parent object", "Hand", "Han\x1b", "which the object lacks"},
    };
    X_LevelRuntimeRoomContainer rooms;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const RenamedSave forged = renamedIn(bytes, row.from, row.to);
        // An empty result would mean that the name was not found in the save, and the row would
        // then test nothing.
        ASSERT_FALSE(forged.bytes.empty());
        O_MemoryFile in(forged.bytes.data(), static_cast<unsigned>(forged.bytes.size()));
        const O_Exception* e = failureOf([&] { m_owner.load(in, rooms); });
        ASSERT_NE(e, nullptr);
        // The message must hold together what kind of name it is, the byte where it stands, its
        // printable form and the reason.
        EXPECT_NE(std::string(e->getErrorMessage()).find(namedAt(row.what, forged.at, o_printable(row.to)) + ", " +
                                                         row.lacking),
                  std::string::npos)
            << e->getErrorMessage();
        EXPECT_EQ(namesOf(m_owner), before);
    }
}

// A part bound to no service is how a weapon set or a projectile proves a chunk before it reads any of it: it must
// refuse what the bound part's load would, a system's placement and run time included.
TEST_F(XParticleSystemReceiverTest, aPartBoundToNoServiceRefusesTheChunksABoundOneRefuses)
{
    start("Flash, \"\"");
    // Records where each float of the save was written, so that a value can be forged without
    // knowing the layout.
    const LoggedSave saved = saveLoggingFloats([this](O_MemoryFile& file) { m_owner.save(file); });
    const std::vector<unsigned>& floats = saved.floats;
    // The first and the last float are forged separately, so there must be at least two of them.
    ASSERT_GE(floats.size(), 2u);
    struct Case
    {
        const char* what;
        unsigned at;
        float value;
        bool namesTheByte; // the run time's own reader; the placement's is the level object's
    };
    // With one system saved, the first float belongs to its placement and the last one is its run
    // time.
    const Case cases[] = {
        {"a placement beyond any level", floats.front(), 1.0e30f, false},
        {"a negative run time", floats.back(), -0.5f, true},
    };
    // One owner serves all rows and the final load, so a refused chunk must not keep it from
    // reading a good one.
    PartOwner unbound;
    X_LevelRuntimeRoomContainer rooms;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = forgedAt(saved.bytes, c.at, c.value);
        O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
        const O_Exception* e = failureOf([&] { unbound.load(in, rooms); });
        ASSERT_NE(e, nullptr) << "read";
        if (c.namesTheByte) {
            EXPECT_NE(std::string(e->getErrorMessage()).find("byte " + std::to_string(c.at)), std::string::npos)
                << e->getErrorMessage();
        }
    }
    // The same bytes without a forged value must load; this shows that the refusals above come
    // from the values and not from the missing service.
    std::vector<unsigned char> bytes = saved.bytes;
    O_MemoryFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(failureOf([&] { unbound.load(in, rooms); }), nullptr) << "the chunk as written";
}

TEST_F(XParticleSystemReceiverTest, aCopyRunsNothingButSharesTheServiceAndRemoveAllUnbinds)
{
    start("Flash, \"\"");
    PartOwner copy;
    copy.copyFrom(m_owner);
    // Running systems belong to the owner that started them, so a copy takes the service and none
    // of the systems.
    EXPECT_EQ(copy.getCount(), 0);
    EXPECT_EQ(copy.getService(), m_service.get());
    // Copying an owner onto itself must not clear the binding on the way.
    copy.copyFrom(copy);
    EXPECT_EQ(copy.getService(), m_service.get());
    m_owner.releaseAllSystems();
    EXPECT_EQ(m_owner.getService(), m_service.get()) << "giving the systems back keeps the binding";
    // This start works because releaseAllSystems kept the service. It also gives removeAll a
    // system to return, so the final count of zero means something.
    start("Flash, \"\"");
    m_owner.removeAll();
    EXPECT_EQ(m_owner.getService(), nullptr);
    EXPECT_EQ(usedSystems(), 0);
}

TEST_F(XParticleSystemReceiverTest, systemsFollowTheOwnerAndItsPartsAndTheirSphereReachesPastTheOffset)
{
    // The owner stands 5 along x and its hand sits 2 along y from it, so placement and offset can
    // be told apart by axis.
    m_owner.place = M43(M_Matrix3Template<float>(), {5, 0, 0});
    m_owner.hand = M43(M_Matrix3Template<float>(), {0, 2, 0});
    X_ParticleSystem* system = start("Flash, hand");
    // The owner's place and the part's offset are kept in separate matrices; the 2 along y does
    // not show up in this one.
    EXPECT_FLOAT_EQ(system->getMatrix().t.x, 5.0f);
    EXPECT_FLOAT_EQ(system->getOffsetMatrix().t.y, 2.0f);

    m_owner.setTransform(M43(M_Matrix3Template<float>(), {0, 0, 3}));
    EXPECT_FLOAT_EQ(system->getEmitterMatrix().t.z, 3.0f);
    // A quarter turn about z and a shift of 1 along x. Applied to the current (0, 0, 3), the turn
    // changes nothing and the shift gives (1, 0, 3).
    m_owner.setTransform(M43(M_Matrix3Template<float>(0, 1, 0, -1, 0, 0, 0, 0, 1), {1, 0, 0}));
    EXPECT_FLOAT_EQ(system->getEmitterMatrix().t.x, 1.0f) << "the current matrix first, then the given one";
    EXPECT_FLOAT_EQ(system->getEmitterMatrix().t.z, 3.0f);

    // Moving the owner has no effect by itself; the update below reads the new place and hands it
    // to the system.
    m_owner.place = M43(M_Matrix3Template<float>(), {7, 0, 0});
    nextFrame();
    m_owner.update(X_TimeUpdate(0.05f, 0.0f, 1.0f), true);
    EXPECT_FLOAT_EQ(system->getMatrix().t.x, 7.0f);
    P_BaseObject& engineObject = *static_cast<PS_ParticleSystem*>(system);
    // The emitter sits 2 away from the system's origin, the length of the hand's (0, 2, 0), so the
    // sphere has to be that much larger to enclose it.
    EXPECT_FLOAT_EQ(system->getRadius(), engineObject.getBoundingRadius() + 2.0f);

    m_owner.place = M43(M_Matrix3Template<float>(), {9, 0, 0});
    m_owner.update(X_TimeUpdate(0.05f, 0.0f, 1.0f), false);
    EXPECT_FLOAT_EQ(system->getMatrix().t.x, 7.0f) << "an inactive owner moves nothing";
}

TEST_F(XParticleSystemReceiverTest, restartMatchingFindsTheSystemByNameAndMaterialInAnyCase)
{
    X_ParticleSystem* system = start("Flash, \"\"", "Metal");
    // The system must have run for a while first, or a run time of zero after the restart would
    // prove nothing.
    nextFrame();
    m_owner.update(X_TimeUpdate(0.1f, 0.0f, 1.0f), true);
    ASSERT_GT(system->getRunTime(), 0.0f);
    // The effect matches but the material does not, and both must: glass leaves the Metal system
    // running.
    EXPECT_FALSE(m_owner.restartMatching(StartLine("Flash, \"\"", "glass").message));
    EXPECT_TRUE(m_owner.restartMatching(StartLine("FLASH, \"\"", "metal").message));
    EXPECT_EQ(system->getRunTime(), 0.0f);
    // A restart also asks for the first update again, as for a system that has just been started.
    EXPECT_TRUE(system->needsInitialUpdate());
}

// Needs no fixture, since the messages hold text and look nothing up; even names of effects that
// do not exist are parsed.
TEST(XParticleSystemMessages, bothMessagesParsePrintCopyAndCutTheirNames)
{
    struct Case
    {
        const char* arguments;
        const char* printed;
    };
    // A start keeps 31 characters of the effect's name and 11 of the part's, so the 36 letters and
    // digits end at 4 and HandLeftThumb becomes HandLeftThu. Two empty names print as the bare
    // separator.
    const Case starts[] = {
        {"Smoke, Hand", "Smoke, Hand"},
        {"\"\", \"\"", ", "},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789, HandLeftThumb", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234, HandLeftThu"},
    };
    for (const Case& c : starts) {
        SCOPED_TRACE(c.arguments);
        X_ParticleSystemMessage_PlayAnimation message;
        message.parseArguments(c.arguments);
        // The material does not appear in the printed arguments, so the copy is asked for it
        // separately below.
        message.setMaterialName("metal");
        char printed[128] = {};
        message.printArguments(printed, sizeof printed);
        EXPECT_STREQ(printed, c.printed);
        X_ParticleSystemMessage_PlayAnimation copy;
        copy.copy(message);
        EXPECT_EQ(copy.getSystemName(), message.getSystemName());
        EXPECT_EQ(copy.getObjectName(), message.getObjectName());
        EXPECT_STREQ(copy.getMaterialName(), "metal");
        EXPECT_FALSE(message.isBroadcastable());
        EXPECT_STREQ(message.getName(), "PS_StartEffect");
    }
    // The part's name is cut to 11 characters here as well, so a stop given the same long name
    // still matches what a start has kept.
    const Case stops[] = {{"Hand", "Hand"}, {"\"\"", ""}, {"HandLeftThumb", "HandLeftThu"}};
    for (const Case& c : stops) {
        SCOPED_TRACE(c.arguments);
        X_ParticleSystemMessage_StopEmission message;
        message.parseArguments(c.arguments);
        char printed[64] = {};
        message.printArguments(printed, sizeof printed);
        EXPECT_STREQ(printed, c.printed);
        X_ParticleSystemMessage_StopEmission copy;
        copy.copy(message);
        EXPECT_EQ(copy.getObjectName(), message.getObjectName());
        EXPECT_FALSE(message.isBroadcastable());
        EXPECT_STREQ(message.getName(), "PS_StopAllEmissions");
    }
}
} // namespace
