// The chunk readers of a save game's characters, weapons, inputs, enemies, cameras, projectiles, level items,
// effects, HUD and graphic novel, each given its own chunk cut short at every byte of it: each refuses the chunk as
// it refuses a version it does not read (its version exception, naming the file, the chunk's byte and its version),
// and leaves what it reads into as it was. The objects are those of the docks started as the game starts them.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "audio/X_AudioImplementation.h"
#include "cameras/X_CameraImplementation.h"
#include "cameras/X_LevelRuntimeCamera.h"
#include "characters/X_AimSetup.h"
#include "characters/X_AnimationBlendController.h"
#include "characters/X_Character.h"
#include "characters/X_CharacterAnimator.h"
#include "characters/X_CharacterException.h"
#include "characters/X_CharacterInput.h"
#include "characters/X_CharacterProperties.h"
#include "characters/X_Crosshair.h"
#include "characters/X_SkinItemSet.h"
#include "effects/X_DecalImplementation.h"
#include "hud/Duskfall_GraphicNovelMode.h"
#include "hud/Duskfall_HUDFadeLayer.h"
#include "hud/Duskfall_HUDFadeUpdate.h"
#include "hud/Duskfall_HUDModeException.h"
#include "level/Duskfall_Level.h"
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "projectiles/X_ProjectileImplementation.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "shareddb/X_SharedDB.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "tests/gamemode/GameModeContent.h"
#include "tests/support/MemoryFileBytes.h"
#include "weapons/X_WeaponArsenal.h"
#include "weapons/X_WeaponInventoryEntry.h"
#include "weapons/X_WeaponSet.h"

#include "O_MemoryFile.h"
#include "O_Script.h"
#include "O_String.h"
#include "P_Scene.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

template <class E> bool isA(const O_Exception* e)
{
    return dynamic_cast<const E*>(e) != nullptr;
}

// One reader: how its object writes its chunk and reads one, and the exception it refuses a version with.
struct Reader
{
    std::string name;
    std::function<void(O_MemoryFile&)> save;
    std::function<void(O_MemoryFile&)> load;
    bool (*isRefusal)(const O_Exception*);
    // False where a refused chunk may leave its objects half-read because the one who reads it keeps the whole and
    // reads that back (the level's state, which the game mode keeps while a save loads).
    bool keepsItself = true;
    // The chunk holds the age of a timer on the wall clock (a state machine's idle timer), which moves on between
    // any two saves: its floats are compared within a minute, enough to see any forgery that got through.
    bool wallClock = false;
};

class SavedChunksTest : public ::testing::Test
{
public:
    SavedChunksTest()
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        O_Script settings("globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
        // As the mode switch starts them: the sounds of shots and their marks get their factories.
        m_game->startServices();
        m_game->levelInit("Docks", false, false);
        m_novel = std::make_unique<Duskfall_GraphicNovelMode>(nullptr, &m_audio, nullptr, nullptr, &m_owner, &m_owner,
                                                              m_content.sharedDB()->getGraphicNovelPages());
    }

    std::vector<Reader> readers();
    // A second of the docks' play, the HUD's fades with it: what each object writes after it differs from before.
    void playOn()
    {
        for (int i = 0; i < 50; ++i) {
            m_game->update(0.02f);
            const X_TimeUpdate frame(0.02f, 0.02f * static_cast<float>(i + 1), 1.0f);
            m_fadeLayer.advance(frame);
            m_fade.step(frame);
        }
    }
    // Readers of the parts of the game-mode chunk that the cut chunks leave to the game mode's own tests.
    std::vector<Reader> levelReaders();
    // The docks after a fight's first shots: a bullet stopped in a wall (its hole, sparks and sound), another in
    // flight.
    void shootAcrossTheDocks();
    // Both lists of readers, after the first shots, the clock with them.
    std::vector<Reader> everyReaderAfterTheFirstShots()
    {
        shootAcrossTheDocks();
        m_clock = X_TimeUpdate(0.02f, 3.5f, 1.0f);
        std::vector<Reader> list = readers();
        for (Reader& reader : levelReaders()) {
            list.push_back(std::move(reader));
        }
        return list;
    }
    // A second of play, the clock at time afterwards and half speed.
    void playOnTo(float time)
    {
        playOn();
        m_clock = X_TimeUpdate(0.02f, time, 0.5f);
    }

protected:
    RecordingEngine m_engine; // the level's materials are validated for a driver
    const X_ObjectID m_owner;
    GameModeContent m_content;
    X_AudioImplementation m_audio{m_content.sharedDB()->getSoundCategories(), m_content.sharedDB()->getMusic()};
    std::unique_ptr<Duskfall_GlobalConfig> m_config;
    std::unique_ptr<Duskfall_GameMode> m_game;
    std::unique_ptr<Duskfall_GraphicNovelMode> m_novel;
    P_Scene m_hudScene;
    Duskfall_HUDFadeLayer m_fadeLayer{&m_hudScene};
    Duskfall_HUDFadeUpdate m_fade;
    X_TimeUpdate m_clock;
};

std::vector<Reader> SavedChunksTest::readers()
{
    X_LevelRuntimeRoomContainer& rooms = *m_game->getLevel().getRoomContainer();
    X_Character& player = *m_game->getPlayer();
    X_WeaponArsenal& arsenal = *player.getWeaponArsenal();
    const int pistol = arsenal.getWeaponIDByName("Pistol");
    Duskfall_GameMode::CharacterInLevel& node = *m_game->getPlayerNode();
    auto& playerInput = *dynamic_cast<Duskfall_PlayerInput*>(node.input);
    Duskfall_ArtificialPlayerInput& enemy = *m_game->getAIInputs().front();
    X_Character& thug = *enemy.getCharacter();
    m_fade.flash(0xff0000ffu, 0.5f, 1.0f, 0.5f, X_TimeUpdate());
    m_fadeLayer.flashToColor(0x00ff00ffu, 0.5f, 1.0f, 0.5f, X_TimeUpdate());

    using CE = X_CharacterException_Version;
    using WC = O_MemoryFileException_WrongChunk;
    std::vector<Reader> list = {
        {"character", [&](O_MemoryFile& f) { thug.save(f); }, [&](O_MemoryFile& f) { thug.load(f, rooms); }, isA<CE>},
        {"carry-over", [&](O_MemoryFile& f) { player.saveCarryOverState(f); },
         [&](O_MemoryFile& f) { player.loadCarryOverState(f); }, isA<CE>},
        {"character properties", [&](O_MemoryFile& f) { player.getProperties().save(f); },
         [&](O_MemoryFile& f) { player.getProperties().load(f); }, isA<CE>},
        {"character input", [&](O_MemoryFile& f) { player.getCommandState().save(f); },
         [&](O_MemoryFile& f) { player.getCommandState().load(f); }, isA<CE>},
        {"animator", [&](O_MemoryFile& f) { player.getAnimator()->save(f); },
         [&](O_MemoryFile& f) { player.getAnimator()->load(f); }, isA<CE>},
        {"blend controller", [&](O_MemoryFile& f) { player.getAnimator()->getUpperController()->save(f); },
         [&](O_MemoryFile& f) { player.getAnimator()->getUpperController()->load(f); }, isA<WC>},
        {"aim set-up", [&](O_MemoryFile& f) { player.getAimSetup()->save(f); },
         [&](O_MemoryFile& f) { player.getAimSetup()->load(f); }, isA<CE>},
        {"crosshair", [&](O_MemoryFile& f) { player.getCrosshair().saveChunk(f); },
         [&](O_MemoryFile& f) { player.getCrosshair().loadChunk(f); }, isA<CE>},
        {"skin items", [&](O_MemoryFile& f) { thug.getSkinItems()->save(f); },
         [&](O_MemoryFile& f) { thug.getSkinItems()->load(f, rooms); }, isA<WC>},
        {"particle receiver", [&](O_MemoryFile& f) { static_cast<X_ParticleSystemReceiver&>(thug).save(f); },
         [&](O_MemoryFile& f) { static_cast<X_ParticleSystemReceiver&>(thug).load(f, rooms); }, isA<WC>},
        {"weapon arsenal", [&](O_MemoryFile& f) { arsenal.save(f); }, [&](O_MemoryFile& f) { arsenal.load(f, &rooms); },
         isA<WC>},
        {"weapon pocket", [&arsenal, pistol](O_MemoryFile& f) { arsenal.getInventoryEntry(pistol)->save(f); },
         [&arsenal, pistol](O_MemoryFile& f) { arsenal.getInventoryEntry(pistol)->load(f); }, isA<WC>},
        {"weapon set", [&](O_MemoryFile& f) { arsenal.getWeaponSet(X_WeaponArsenal::kRightHand).save(f); },
         [&](O_MemoryFile& f) { arsenal.getWeaponSet(X_WeaponArsenal::kRightHand).load(f, &rooms); }, isA<WC>},
        {"player input", [&](O_MemoryFile& f) { playerInput.save(f); },
         [&](O_MemoryFile& f) { playerInput.load(f, &rooms); }, isA<WC>},
        {"local input", [&](O_MemoryFile& f) { node.localInput.save(f); },
         [&](O_MemoryFile& f) { node.localInput.load(f, &rooms); }, isA<WC>},
        {"enemy input", [&](O_MemoryFile& f) { enemy.save(f); }, [&](O_MemoryFile& f) { enemy.load(f, &rooms); },
         isA<WC>},
        {"enemy's movement target", [&](O_MemoryFile& f) { enemy.getAIMovementTarget().save(f); },
         [&](O_MemoryFile& f) { enemy.getAIMovementTarget().load(f, &rooms); }, isA<WC>},
        {"enemy's state machine", [&](O_MemoryFile& f) { enemy.getStateMachine()->save(f); },
         [&](O_MemoryFile& f) { enemy.getStateMachine()->load(f); }, isA<WC>},
        {"player camera", [&](O_MemoryFile& f) { m_game->getPlayerCamera().save(f); },
         [&](O_MemoryFile& f) { m_game->getPlayerCamera().load(f); }, isA<X_LevelRuntimeCameraException_Version>},
        {"camera view", [&](O_MemoryFile& f) { m_game->getFlyCamera().saveView(f); },
         [&](O_MemoryFile& f) { m_game->getFlyCamera().loadView(f); }, isA<X_LevelRuntimeCameraException_Version>},
        {"projectiles", [&](O_MemoryFile& f) { m_game->getProjectiles()->save(f); },
         [&](O_MemoryFile& f) { m_game->getProjectiles()->load(f, &rooms); }, isA<WC>},
        {"level items", [&](O_MemoryFile& f) { m_game->getLevelItems()->save(f); },
         [&](O_MemoryFile& f) { m_game->getLevelItems()->load(f, rooms); }, isA<WC>},
        {"decals", [&](O_MemoryFile& f) { m_game->getDecals()->save(f); },
         [&](O_MemoryFile& f) { m_game->getDecals()->load(f, &rooms); }, isA<WC>},
        {"HUD", [&](O_MemoryFile& f) { m_content.hud().save(f); }, [&](O_MemoryFile& f) { m_content.hud().load(f); },
         isA<Duskfall_HUDModeException_Version>},
        {"HUD fade layer", [&](O_MemoryFile& f) { m_fadeLayer.save(f); }, [&](O_MemoryFile& f) { m_fadeLayer.load(f); },
         isA<Duskfall_HUDModeException_Version>},
        {"HUD fade", [&](O_MemoryFile& f) { m_fade.save(f); }, [&](O_MemoryFile& f) { m_fade.load(f); },
         isA<Duskfall_HUDModeException_Version>},
        {"graphic novel", [&](O_MemoryFile& f) { m_novel->save(f); }, [&](O_MemoryFile& f) { m_novel->load(f); },
         isA<Duskfall_GraphicNovelModeException_Version>},
    };
    return list;
}

std::vector<Reader> SavedChunksTest::levelReaders()
{
    X_LevelRuntimeRoomContainer& rooms = *m_game->getLevel().getRoomContainer();
    Duskfall_Level& level = m_game->getLevel();
    X_LevelRuntimeFSM& chimney = *level.findFSM("Chimney");
    X_LevelRuntimeFSM& door = *level.getDynamicObjects().front();
    X_LevelRuntimeFSM& trigger = *level.getTriggers().front();
    auto& sounds = static_cast<X_ReceiverSound&>(*m_game);
    auto& music = static_cast<X_ReceiverMusic&>(*m_game);
    const auto isAny = [](const O_Exception*) { return true; };
    std::vector<Reader> list = {
        {"level state", [&](O_MemoryFile& f) { level.save(f); }, [&](O_MemoryFile& f) { level.loadState(f); }, isAny,
         false},
        {"a state machine", [&](O_MemoryFile& f) { chimney.save(f); }, [&](O_MemoryFile& f) { chimney.load(f, rooms); },
         isAny, true, true},
        {"a dynamic object", [&](O_MemoryFile& f) { door.save(f); }, [&](O_MemoryFile& f) { door.load(f, rooms); },
         isAny, true, true},
        {"a trigger", [&](O_MemoryFile& f) { trigger.save(f); }, [&](O_MemoryFile& f) { trigger.load(f, rooms); },
         isAny, true, true},
        {"audio", [&](O_MemoryFile& f) { m_game->getAudio()->save(f); },
         [&](O_MemoryFile& f) { m_game->getAudio()->load(f, &rooms); }, isAny},
        {"clock", [&](O_MemoryFile& f) { m_clock.save(f); }, [&](O_MemoryFile& f) { m_clock.load(f); }, isAny},
        {"sound receiver", [&](O_MemoryFile& f) { sounds.save(f); }, [&](O_MemoryFile& f) { sounds.load(f); }, isAny},
        {"music receiver", [&](O_MemoryFile& f) { music.save(f); }, [&](O_MemoryFile& f) { music.load(f); }, isAny},
    };
    return list;
}

void SavedChunksTest::shootAcrossTheDocks()
{
    m_game->getCameras()->abortPath();
    const auto send = [this](const char* line) {
        const X_MessagePointer message(X_Message::parseText(line));
        X_MessageQueue::send(message.get(), m_owner);
    };
    send("Door->P_CreateProjectile( PistolBullet, 1 );");
    for (int i = 0; i < 20 && m_game->getProjectiles()->getLiveProjectileCount() > 0; ++i) {
        m_game->update(0.02f);
    }
    send("Chimney->P_CreateProjectile( PistolBullet, 1 );");
    m_game->update(0.02f);
}

// The chunk at the start of the file with its body cut to length bytes, its size saying so.
std::vector<unsigned char> cutChunk(const std::vector<unsigned char>& chunk, unsigned length)
{
    std::vector<unsigned char> cut(chunk.begin(), chunk.begin() + 12 + length);
    for (int i = 0; i < 4; ++i) {
        cut[8 + i] = static_cast<unsigned char>(length >> (8 * i));
    }
    return cut;
}

// Each chunk is written, then the docks play on for a while, so that a cut chunk that changed anything before it was
// refused shows in what its object writes next.
TEST_F(SavedChunksTest, aChunkCutShortAnywhereIsRefusedAsAnUnknownVersionIsLeavingItsObjectAsItWas)
{
    ASSERT_TRUE(m_game->isLevelRunning());
    const std::vector<Reader> list = readers();
    std::vector<std::vector<unsigned char>> chunks;
    for (const Reader& reader : list) {
        O_MemoryFile saved;
        reader.save(saved);
        chunks.push_back(bytesOf(saved));
    }
    playOn();
    for (std::size_t r = 0; r < list.size(); ++r) {
        const Reader& reader = list[r];
        SCOPED_TRACE(reader.name);
        const std::vector<unsigned char>& chunk = chunks[r];
        O_MemoryFile now;
        reader.save(now);
        const std::vector<unsigned char> before = bytesOf(now);
        ASSERT_GE(chunk.size(), 12u);
        unsigned version = 0;
        std::memcpy(&version, chunk.data() + 4, 4);
        unsigned body = 0;
        std::memcpy(&body, chunk.data() + 8, 4);
        ASSERT_EQ(body + 12, chunk.size()) << "one chunk";
        int refusedOtherwise = 0;
        for (unsigned length = 0; length < body; ++length) {
            const std::vector<unsigned char> cut = cutChunk(chunk, length);
            O_MemoryFile file(cut.data(), static_cast<unsigned>(cut.size()));
            try {
                reader.load(file);
                ADD_FAILURE() << "a chunk of " << length << " of its " << body << " bytes was read";
            } catch (O_Exception* e) {
                const std::string text = e->getErrorMessage();
                if (!reader.isRefusal(e) || text.find("(memory file)") != 0 ||
                    text.find("at byte 0") == std::string::npos ||
                    text.find("version " + std::to_string(version)) == std::string::npos) {
                    if (refusedOtherwise++ < 3) {
                        ADD_FAILURE() << "cut at " << length << " of " << body << ": " << typeid(*e).name() << ": "
                                      << text;
                    }
                }
            }
            O_MemoryFile after;
            reader.save(after);
            if (bytesOf(after) != before) {
                ADD_FAILURE() << "a chunk cut at " << length << " of " << body << " bytes changed the object";
                break;
            }
        }
        EXPECT_EQ(refusedOtherwise, 0) << "cuts refused otherwise";
    }
}

} // namespace

namespace {

// A value put at a place of a chunk: its bytes, and how a refusal prints it.
struct Forgery
{
    std::string name;
    std::vector<unsigned char> bytes;
    std::string printed;
};

// What a refusal of a value says of it, as the readers print it.
std::string printed(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

Forgery floatForgery(const char* name, float value)
{
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return {name, bytes, printed(value)};
}

// The two saves are the same, but that the floats at those bytes may lie within a minute of each other.
bool sameSave(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b,
              const std::vector<unsigned>& floats)
{
    if (a.size() != b.size()) {
        return false;
    }
    std::vector<bool> loose(a.size(), false);
    for (const unsigned at : floats) {
        float x = 0.0f;
        float y = 0.0f;
        std::memcpy(&x, &a[at], 4);
        std::memcpy(&y, &b[at], 4);
        if (std::fabs(x - y) <= 60.0f) {
            std::fill(loose.begin() + at, loose.begin() + at + 4, true);
        }
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !loose[i]) {
            return false;
        }
    }
    return true;
}

enum class Places
{
    Floats,
    Flags,
    Strings
};

// The forgeries a place of a chunk is given: the bytes laid over it from its first byte on, and how a refusal
// prints the forged value. None leaves the place alone.
using Forger = std::function<std::vector<Forgery>(const Reader&, const std::vector<unsigned char>& chunk, unsigned at)>;

// Each chunk is written with the places of the values it holds (its floats, its flags or its strings), then the docks
// play on; each place in turn is given each of its forgeries, a value no running game writes: the reader refuses the
// chunk naming the file, the value's byte and the value, and what its object writes after the refusal is what it
// wrote before, though the chunk held other values of it.
void expectEachForgeryRefusedChangingNothing(SavedChunksTest& test, const std::vector<Reader>& list, Places places,
                                             const Forger& forge)
{
    const auto logging = [places](O_MemoryFile& file, std::vector<unsigned>* log) {
        if (places == Places::Floats) {
            file.logFloatsTo(log);
        } else if (places == Places::Flags) {
            file.logFlagsTo(log);
        } else {
            file.logStringsTo(log);
        }
    };
    std::vector<std::vector<unsigned char>> chunks;
    std::vector<std::vector<unsigned>> logged;
    for (const Reader& reader : list) {
        O_MemoryFile saved;
        logged.emplace_back();
        logging(saved, &logged.back());
        reader.save(saved);
        logging(saved, nullptr);
        chunks.push_back(bytesOf(saved));
    }
    test.playOnTo(4.5f);
    for (std::size_t r = 0; r < list.size(); ++r) {
        const Reader& reader = list[r];
        SCOPED_TRACE(reader.name);
        const std::vector<unsigned char>& chunk = chunks[r];
        O_MemoryFile now;
        std::vector<unsigned> nowFloats;
        now.logFloatsTo(&nowFloats);
        reader.save(now);
        now.logFloatsTo(nullptr);
        const std::vector<unsigned char> before = bytesOf(now);
        if (!reader.wallClock) {
            nowFloats.clear();
        }
        int loaded = 0;
        int unnamed = 0;
        int changed = 0;
        for (const unsigned at : logged[r]) {
            for (const Forgery& forgery : forge(reader, chunk, at)) {
                std::vector<unsigned char> forged = chunk;
                std::copy(forgery.bytes.begin(), forgery.bytes.end(), forged.begin() + at);
                O_MemoryFile file(forged.data(), static_cast<unsigned>(forged.size()));
                try {
                    reader.load(file);
                    if (loaded++ < 300) {
                        ADD_FAILURE() << forgery.name << " at byte " << at << " of " << chunk.size() << " was read";
                    }
                } catch (O_Exception* e) {
                    const std::string text = e->getErrorMessage();
                    if (text.find("(memory file)") != 0 ||
                        text.find("byte " + std::to_string(at)) == std::string::npos ||
                        text.find(forgery.printed) == std::string::npos) {
                        if (unnamed++ < 300) {
                            ADD_FAILURE()
                                << forgery.name << " at byte " << at << ": " << typeid(*e).name() << ": " << text;
                        }
                    }
                }
                if (!reader.keepsItself) {
                    continue;
                }
                O_MemoryFile after;
                reader.save(after);
                if (!sameSave(bytesOf(after), before, nowFloats)) {
                    if (changed++ < 300) {
                        ADD_FAILURE() << forgery.name << " at byte " << at << " changed the object";
                    }
                    // Put back for the next forgery.
                    O_MemoryFile kept(before.data(), static_cast<unsigned>(before.size()));
                    reader.load(kept);
                }
            }
        }
        EXPECT_EQ(loaded, 0) << "of " << logged[r].size() << " places, forgeries read";
        EXPECT_EQ(unnamed, 0) << "refusals that do not name the file, the byte and the value";
        EXPECT_EQ(changed, 0) << "refusals that changed the object";
    }
}

// The same forgeries at every place.
Forger everywhere(std::vector<Forgery> forgeries)
{
    return [forgeries](const Reader&, const std::vector<unsigned char>&, unsigned) { return forgeries; };
}

TEST_F(SavedChunksTest, aFloatForgedToNotANumberInfinityOrBeyondAnyLevelIsRefusedNamingItsByteAndChangesNothing)
{
    ASSERT_TRUE(m_game->isLevelRunning());
    // What the audit's forged saves held.
    const std::vector<Forgery> forgeries = {
        floatForgery("not a number", std::numeric_limits<float>::quiet_NaN()),
        floatForgery("infinity", std::numeric_limits<float>::infinity()),
        floatForgery("1e30", 1.0e30f),
    };
    expectEachForgeryRefusedChangingNothing(*this, everyReaderAfterTheFirstShots(), Places::Floats,
                                            everywhere(forgeries));
}

// A flag is written as a byte of 0 or 1; any other byte is no value of it.
TEST_F(SavedChunksTest, aFlagForgedToAByteOtherThanZeroOrOneIsRefusedNamingItsByteAndChangesNothing)
{
    ASSERT_TRUE(m_game->isLevelRunning());
    const std::vector<Forgery> forgeries = {
        {"2", {2}, "holds 2,"},
        {"255", {255}, "holds 255,"},
    };
    expectEachForgeryRefusedChangingNothing(*this, everyReaderAfterTheFirstShots(), Places::Flags,
                                            everywhere(forgeries));
}

// A saved name kept as it is read, not looked up: the reader that reads it, the name as the docks save it (none: the
// name of every name chunk, a chunk that holds one name and nothing else), and why.
struct KeptName
{
    const char* reader;
    const char* name;
    const char* reason;
};

// Whether the name whose length lies at byte at is the whole of a chunk of its own.
bool isNameChunk(const std::vector<unsigned char>& chunk, unsigned at, unsigned length)
{
    unsigned size = 0;
    if (at < 12) {
        return false;
    }
    std::memcpy(&size, chunk.data() + at - 4, 4);
    return size == 4 + length;
}

// A name of the same length that nothing of the game holds: its first letter turned into another.
std::string lackedName(const std::string& name)
{
    std::string forged = name.empty() ? name : "Q" + name.substr(1);
    for (char& c : forged) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            c = c == 'Q' ? 'X' : 'Q';
            return forged;
        }
        if (std::islower(static_cast<unsigned char>(c))) {
            c = c == 'q' ? 'x' : 'q';
            return forged;
        }
    }
    return forged;
}

// Each name a chunk holds is changed in turn to one the level and the game's content lack, of the same length, so
// that the chunk stays whole: the reader refuses it naming its byte and the name, and its object stays as it was.
// A name that stands for nothing would otherwise be kept, and the next save would write it back.
TEST_F(SavedChunksTest, aNameForgedToOneTheLevelLacksIsRefusedNamingItsByteAndChangesNothing)
{
    ASSERT_TRUE(m_game->isLevelRunning());
    const std::vector<KeptName> kept = {
        {"level state", nullptr,
         "a state machine, trigger, dynamic object or exit of the level, found by the name chunk before its state: one "
         "the level lacks is skipped whole, so that a save stays loadable when the level gains or loses objects"},
        {"level state", "QuayMedkit", "a placed level item, found by name: one the level lacks is skipped whole"},
        {"level items", "QuayMedkit", "a placed level item, found by name: one the level lacks is skipped whole"},
        {"level state", "QuayShotgun", "a placed level item, found by name: one the level lacks is skipped whole"},
        {"level items", "QuayShotgun", "a placed level item, found by name: one the level lacks is skipped whole"},
        {"level state", "QuayShells", "a placed level item, found by name: one the level lacks is skipped whole"},
        {"level items", "QuayShells", "a placed level item, found by name: one the level lacks is skipped whole"},
        {"carry-over", "Quay",
         "a weapon's room in what the player takes into the next level, whose rooms are others: read with no level, "
         "it is not taken"},
        {"graphic novel", "Prologue", "a page, found by name: one the novel lacks is skipped whole"},
        {"graphic novel", "TheCall", "a page, found by name: one the novel lacks is skipped whole"},
        {"graphic novel", "Aftermath", "a page, found by name: one the novel lacks is skipped whole"},
    };
    // ---- Still loading: names read by the characters', controls', AI's, weapons', projectiles', effects' and
    // audio's readers, which are looked up on a branch of their own. Empty this list as that branch is merged.
    const std::vector<KeptName> awaitingTheActorsReaders = {
    };
    std::vector<bool> met(kept.size() + awaitingTheActorsReaders.size(), false);
    const Forger forge = [&](const Reader& reader, const std::vector<unsigned char>& chunk, unsigned at) {
        unsigned length = 0;
        std::memcpy(&length, chunk.data() + at, 4);
        const std::string name(chunk.begin() + at + 4, chunk.begin() + at + 4 + length);
        std::size_t i = 0;
        for (const std::vector<KeptName>* list : {&kept, &awaitingTheActorsReaders}) {
            for (const KeptName& entry : *list) {
                if (reader.name == entry.reader && (entry.name ? name == entry.name : isNameChunk(chunk, at, length))) {
                    met[i] = true;
                    return std::vector<Forgery>();
                }
                ++i;
            }
        }
        if (name.empty()) {
            // No other name has its length.
            return std::vector<Forgery>();
        }
        const std::string forged = lackedName(name);
        std::vector<unsigned char> bytes(chunk.begin() + at, chunk.begin() + at + 4);
        bytes.insert(bytes.end(), forged.begin(), forged.end());
        return std::vector<Forgery>{{"\"" + name + "\" forged to \"" + forged + "\"", bytes,
                                     "names \"" + std::string(o_printable(forged)) + "\""}};
    };
    expectEachForgeryRefusedChangingNothing(*this, everyReaderAfterTheFirstShots(), Places::Strings, forge);
    std::size_t i = 0;
    for (const std::vector<KeptName>* list : {&kept, &awaitingTheActorsReaders}) {
        for (const KeptName& entry : *list) {
            EXPECT_TRUE(met[i++]) << entry.reader << " saves no name \""
                                  << (entry.name ? entry.name : "of a name chunk") << "\" to keep unchecked";
        }
    }
}

} // namespace
