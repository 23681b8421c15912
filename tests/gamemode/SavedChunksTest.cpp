// The chunk readers of a save game's characters, weapons, inputs, enemies, cameras, projectiles, level items,
// effects, HUD and graphic novel, each given its own chunk cut short at every byte of it: each refuses the chunk as
// it refuses a version it does not read (its version exception, naming the file, the chunk's byte and its version),
// and leaves what it reads into as it was. The objects are those of the docks started as the game starts them.

#include "gamemode/Duskfall_GameMode.h"

#include "ai/input/Duskfall_ArtificialPlayerInput.h"
#include "ai/navigation/Duskfall_AIMovementTarget.h"
#include "aiengine/Duskfall_AIStateMachine.h"
#include "audio/X_AudioImplementation.h"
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
#include "levelitems/X_LevelItemImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "player/Duskfall_LocalCharacterInput.h"
#include "player/Duskfall_PlayerInput.h"
#include "projectiles/X_ProjectileImplementation.h"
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
#include "P_Scene.h"
#include "S_Test.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
};

class SavedChunksTest : public ::testing::Test
{
protected:
    SavedChunksTest()
    {
        S_Test::useManualMixing(2, 8000);
        RecordingLog::instance().setEnabled(false);
        O_Script settings("globalconfig.txt");
        m_config = std::make_unique<Duskfall_GlobalConfig>(settings);
        m_game = std::make_unique<Duskfall_GameMode>(nullptr, &m_audio, nullptr, nullptr, m_content.sharedDB(),
                                                     &m_owner, &m_owner, &m_owner, nullptr, *m_config);
        m_game->levelInit("Docks", false, false);
        m_novel = std::make_unique<Duskfall_GraphicNovelMode>(nullptr, &m_audio, nullptr, nullptr, &m_owner, &m_owner,
                                                              m_content.sharedDB()->getGraphicNovelPages());
    }

    std::vector<Reader> readers();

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
    for (int i = 0; i < 50; ++i) {
        m_game->update(0.02f);
        const X_TimeUpdate frame(0.02f, 0.02f * static_cast<float>(i + 1), 1.0f);
        m_fadeLayer.advance(frame);
        m_fade.step(frame);
    }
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
