// The staged sample content is whole: every name that a record of the shared database gives into another file
// (a level file and the jump point the player starts at, a loading-screen picture, a decal texture, a sound, a
// piece of music, a particle file) resolves, so that the game never fails on content it ships with.

#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBDynamicMeshAnimation.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "messages/X_Message.h"
#include "messages/X_MessageReceiver.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBDecal.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBUtility.h"

#include "O_File.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
// The dynamic objects and triggers that will receive the levels' DO_ and T_ lines are not part of this program
// yet; a stand-in receives them so that the lines are checked against the real message classes.
class ScriptReceiverStandIn
{
public:
    void onScript(const X_Message&) {}
};
X_REGISTER_MESSAGE_RECEIVER(ScriptReceiverStandIn, X_LevelRuntimeDynamicObjectMessage_Animate,
                            &ScriptReceiverStandIn::onScript, nullptr);
X_REGISTER_MESSAGE_RECEIVER(ScriptReceiverStandIn, X_LevelRuntimeTriggerMessage_Enable, &ScriptReceiverStandIn::onScript,
                            nullptr);

class SampleContentTest : public ::testing::Test
{
protected:
    // Collects what does not resolve, so that one run lists every broken name.
    void expectFile(const std::string& record, const std::os& path)
    {
        ++m_checked;
        if (!X_SharedDBFileExists(path.c_str())) {
            m_missing.push_back(record + ": " + path.c_str());
        }
    }
    std::string missing() const
    {
        std::string text;
        for (const std::string& line : m_missing) {
            text += line + "\n";
        }
        return text;
    }

    const O_FileDirectoryChange m_data{DF_CONTENT_DIR "/data"};
    const X_SharedDB m_db{"SharedDB"};
    int m_checked = 0;
    std::vector<std::string> m_missing;
};

TEST_F(SampleContentTest, everyLevelsFileStartingPlaceAndLoadingScreenResolve)
{
    const X_SharedDBLevelContainer& levels = *m_db.getLevels();
    ASSERT_GT(levels.getCount(), 0);
    for (int i = 0; i < levels.getCount(); ++i) {
        const X_SharedDBLevel& entry = *levels.getItem(i);
        SCOPED_TRACE(entry.getName().c_str());
        const std::os file = entry.getDirectory() + "/" + entry.getLevelFile();
        expectFile("level file", file);
        expectFile("loading screen", entry.getDirectory() + "/" + entry.getLoadingScreen());

        // The level is loaded through the importer against the database, as the game loads it: its collision
        // geometry and its material categories are checked too.
        O_MemoryFile bytes(file.c_str());
        X_LevelDBImportLevel level(const_cast<X_SharedDB*>(&m_db));
        level.load(bytes);
        const X_LevelDBStartpoint* start = level.getStartpointContainer()->find(entry.getPlayerStartingPlace());
        ASSERT_NE(start, nullptr) << "no jump point \"" << entry.getPlayerStartingPlace().c_str() << "\"";
        EXPECT_EQ(start->getKind(), 2) << "the player starts at a jump point";
    }
    EXPECT_TRUE(m_missing.empty()) << missing();
}

// The levels' scripts are kept as text until their objects run them; each line must already be one the message
// system takes: "Receiver->Command( arguments );" with a receiver the level names and a command it knows.
TEST_F(SampleContentTest, everyScriptLineOfTheLevelsIsAMessageOfTheSystem)
{
    const X_SharedDBLevelContainer& levels = *m_db.getLevels();
    int lines = 0;
    for (int i = 0; i < levels.getCount(); ++i) {
        const X_SharedDBLevel& entry = *levels.getItem(i);
        SCOPED_TRACE(entry.getName().c_str());
        O_MemoryFile bytes((entry.getDirectory() + "/" + entry.getLevelFile()).c_str());
        X_LevelDBImportLevel level(const_cast<X_SharedDB*>(&m_db));
        level.load(bytes);
        std::set<std::string> receivers;
        for (const auto& [key, fsm] : level.getFSMContainer()->getEntries()) {
            receivers.insert(key.c_str());
        }
        for (const auto& [key, trigger] : level.getTriggerContainer()->getEntries()) {
            receivers.insert(key.c_str());
        }
        for (const auto& [key, mesh] : level.getDynamicMeshContainer()->getEntries()) {
            receivers.insert(key.c_str());
        }
        const auto check = [&](const X_LevelDBMessageList& list) {
            for (const std::os& text : list) {
                ++lines;
                const std::string line = text.c_str();
                SCOPED_TRACE(line);
                const std::size_t arrow = line.find("->");
                const std::size_t end = line.rfind(';');
                ASSERT_NE(arrow, std::string::npos);
                ASSERT_NE(end, std::string::npos);
                EXPECT_EQ(receivers.count(line.substr(0, arrow)), 1u) << "the receiver is an object of the level";
                X_Message* message = nullptr;
                EXPECT_NO_THROW(message = X_Message::createFromCommand(line.substr(arrow + 2, end - arrow - 2).c_str()));
                X_Message::release(message);
            }
        };
        const auto checkHandler = [&](const X_LevelDBFSMHandler& handler) {
            check(handler.alwaysBefore);
            for (const auto& [state, list] : handler.perState) {
                check(list);
            }
            check(handler.alwaysAfter);
        };
        for (const auto& [key, fsm] : level.getFSMContainer()->getEntries()) {
            checkHandler(fsm->getOnInitHandler());
            for (const auto* table : {&fsm->getSendHandlers(), &fsm->getSwitchHandlers(), &fsm->getOtherHandlers()}) {
                for (const auto& [name, handler] : *table) {
                    checkHandler(handler);
                }
            }
        }
        for (const auto& [key, mesh] : level.getDynamicMeshContainer()->getEntries()) {
            for (const auto& [name, animation] : mesh->getAnimations()->getEntries()) {
                check(animation->getStartMessages());
                check(animation->getBackAtStartMessages());
                check(animation->getEndMessages());
            }
        }
    }
    EXPECT_GT(lines, 0);
}

TEST_F(SampleContentTest, everySoundMusicParticleAndDecalFileResolves)
{
    const X_SharedDBSoundCategoryContainer& categories = *m_db.getSoundCategories();
    for (int c = 0; c < categories.getCount(); ++c) {
        const X_SharedDBSoundContainer& sounds = *categories.getItem(c)->getSoundContainer();
        for (int s = 0; s < sounds.getCount(); ++s) {
            const X_SharedDBSound& sound = *sounds.getItem(s);
            for (int v = 0; v < sound.getVariantCount(); ++v) {
                const X_SharedDBSoundVariant& variant = *sound.getVariantByIndex(v);
                for (int f = 0; f < variant.getFileCount(); ++f) {
                    expectFile("sound " + std::string(sound.getName().c_str()),
                               sound.getDirectory() + "/" + variant.getFile(f)->getFilename());
                }
            }
        }
    }
    const X_SharedDBMusicContainer& music = *m_db.getMusic();
    for (int i = 0; i < music.getCount(); ++i) {
        expectFile("music " + std::string(music.getItem(i)->getName().c_str()), music.getItem(i)->getFilePath());
    }
    const X_SharedDBParticleContainer& particles = *m_db.getParticles();
    for (int i = 0; i < particles.getCount(); ++i) {
        const X_SharedDBParticle& particle = *particles.getItem(i);
        for (int e = 0; e < particle.getEntryCount(); ++e) {
            expectFile("particle " + std::string(particle.getName().c_str()),
                       particle.getDirectory() + "/" + particle.getEntryByIndex(e)->getFileName());
        }
    }
    const X_SharedDBDecalContainer& decals = *m_db.getDecals();
    for (int i = 0; i < decals.getCount(); ++i) {
        const X_SharedDBDecal& decal = *decals.getItem(i);
        for (int t = 0; t < decal.getTextureCount(); ++t) {
            const X_SharedDBDecalTexture& texture = *decal.getTexture(t);
            const std::string record = "decal " + std::string(decal.getName().c_str());
            expectFile(record, decal.getDirectory() + "/" + texture.getFilename());
            if (!texture.getAlphaFilename().empty()) {
                expectFile(record, decal.getDirectory() + "/" + texture.getAlphaFilename());
            }
        }
    }
    EXPECT_GT(m_checked, 30) << "every kind of record was walked";
    EXPECT_TRUE(m_missing.empty()) << missing();
}
} // namespace
