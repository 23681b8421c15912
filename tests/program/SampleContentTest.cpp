// The staged sample content is whole: every name that a record of the shared database or a setting of
// globalconfig.txt gives into another file (a level file and the jump point the player starts at, the level items a
// level places, a loading-screen picture, a decal or detail texture, a sound, a piece of music, a particle file, a
// keyframe file, a script, a picture of the settings) resolves, so that the game never fails on content it ships
// with; the few that wait for the part of the game that reads them are listed as awaited. And the generated
// keyframe content loads as the factories load it: skeleton, skins with their skin data and texture sets, the skin
// item, the weapons with their animations and crosshairs, the level items' meshes.

#include "effects/PS_ParticleSystem.h"
#include "effects/PS_TextureCombiner.h"
#include "kf2/KF_FileReader.h"
#include "kf2/KF_MemoryContainer.h"
#include "kf2/KF_MeshBuilder.h"
#include "kf2/KF_ObjectAnimation.h"
#include "kf2/KF_ObjectAnimationLODs.h"
#include "kf2/KF_VertexAnimation.h"
#include "kf2/KF_VertexAnimationLODs.h"
#include "kf2/KF_VirtualObject.h"
#include "leveldb/X_LevelDBDynamicMesh.h"
#include "leveldb/X_LevelDBDynamicMeshAnimation.h"
#include "leveldb/X_LevelDBFSM.h"
#include "leveldb/X_LevelDBLevelItem.h"
#include "leveldb/X_LevelDBStartpoint.h"
#include "leveldb/X_LevelDBTrigger.h"
#include "levelimport/X_LevelDBImportLevel.h"
#include "messages/X_Message.h"
#include "messages/X_MessageReceiver.h"
#include "scripting/X_LevelRuntimeDynamicObjectMessage.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"
#include "settings/Duskfall_CharacterConfig.h"
#include "settings/Duskfall_GlobalConfig.h"
#include "settings/Duskfall_LoadingScreenConfig.h"
#include "settings/Duskfall_ParentalLockConfig.h"
#include "settings/Duskfall_ParticleConfig.h"
#include "settings/Duskfall_PathsConfig.h"
#include "settings/Duskfall_SaveGameConfig.h"
#include "settings/Duskfall_StartupConfig.h"
#include "shareddb/X_SharedDB.h"
#include "shareddb/X_SharedDBAnimationSet.h"
#include "shareddb/X_SharedDBCameraPath.h"
#include "shareddb/X_SharedDBDecal.h"
#include "shareddb/X_SharedDBGraphicNovelPage.h"
#include "shareddb/X_SharedDBLevel.h"
#include "shareddb/X_SharedDBLevelItem.h"
#include "shareddb/X_SharedDBMusic.h"
#include "shareddb/X_SharedDBParticle.h"
#include "shareddb/X_SharedDBProjectile.h"
#include "shareddb/X_SharedDBSkeleton.h"
#include "shareddb/X_SharedDBSkin.h"
#include "shareddb/X_SharedDBSkinItem.h"
#include "shareddb/X_SharedDBSound.h"
#include "shareddb/X_SharedDBSurfaceMaterial.h"
#include "shareddb/X_SharedDBUtility.h"
#include "shareddb/X_SharedDBWeapon.h"
#include "shareddb/X_SharedDBWorldSphere.h"

#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_File.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_Script.h"
#include "P_Camera.h"
#include "P_LODObject.h"
#include "P_Scene.h"
#include "P_VirtualObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {
// Walks the records of the shared database and the settings and checks that each file name taken
// from them leads to an existing file, then loads the keyframe content and draws it on a recording
// driver. googletest builds a new fixture for each test, so every test opens the database afresh
// and starts with a zero counter and empty lists. The tests feed names to expectFile, which notes
// misses instead of stopping, and at their end they demand a minimum number of checks and no
// unexplained miss. The level, particle and keyframe tests go further and parse or load what the
// names lead to.
class SampleContentTest : public ::testing::Test
{
public:
    // Collects what does not resolve, so that one run lists every broken name.
    void expectFile(const std::string& record, const std::os& path)
    {
        // Counted before the lookup, so m_checked is the number of names examined, found or not.
        // The tests hold it against a lower bound, because a walk over empty containers would
        // otherwise pass with nothing missing.
        ++m_checked;
        if (!X_SharedDBFileExists(path.c_str())) {
            // Both lists grow together here, so index i means the same miss in each. The test of
            // the settings relies on that when it matches m_missingFiles[i] against the awaited
            // files and reports m_missing[i].
            m_missing.push_back(record + ": " + path.c_str());
            m_missingFiles.push_back(fromData(path));
        }
    }
    // A name as the content writes it, '/' for '\\', relative to the data folder when it lies below it.
    static std::string fromData(const std::os& path)
    {
        std::string name = path.c_str();
        std::replace(name.begin(), name.end(), '\\', '/');
        // The appended slash makes the prefix end at a folder boundary: with /c/data as the
        // current directory, /c/database/x.tga is not taken for a file below it. The prefix
        // follows the current directory at the time of the call, so expectFile has to run while
        // the data folder is current.
        const std::string data = std::string(File.getCurrentDirectory().c_str()) + "/";
        // rfind with position 0 can match at the very start alone, which makes it a starts-with
        // test. With /c/data/ as the prefix, /c/data/gfx/a.tga becomes gfx/a.tga, while gfx/a.tga,
        // already relative, comes back unchanged.
        return name.rfind(data, 0) == 0 ? name.substr(data.size()) : name;
    }
    std::string missing() const
    {
        std::string text;
        for (const std::string& line : m_missing) {
            text += line + "\n";
        }
        return text;
    }

    // Members are initialised in the order of their declaration, so this has to stay above m_db:
    // the database is opened by the relative name SharedDB, and globalconfig.txt and the records'
    // paths are looked up from the data folder too.
    const O_FileDirectoryChange m_data{DF_CONTENT_DIR "/data"};
    // Held const because the tests share it as read-only content. The level importer takes a
    // non-const pointer, hence the const_cast where levels are loaded.
    const X_SharedDB m_db{"SharedDB"};
    int m_checked = 0;
    std::vector<std::string> m_missing;
    std::vector<std::string> m_missingFiles; // the same, as fromData gives them
};

TEST_F(SampleContentTest, everyLevelsFileStartingPlaceItemAndLoadingScreenResolve)
{
    const X_SharedDBLevelContainer& levels = *m_db.getLevels();
    // Fatal on purpose: without a level the loop below would check nothing.
    ASSERT_GT(levels.getCount(), 0);
    int items = 0;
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
        // Has to be the fatal form, since start is dereferenced on the next line. It leaves the
        // test at once, so the levels after this one are not looked at and the misses collected so
        // far are not printed.
        ASSERT_NE(start, nullptr) << "no jump point \"" << entry.getPlayerStartingPlace().c_str() << "\"";
        EXPECT_EQ(start->getKind(), 2) << "the player starts at a jump point";
        // The level-item service makes each placed item from the definition it names.
        for (const auto& [placement, item] : level.getLevelItemContainer()->getEntries()) {
            ++items;
            if (!m_db.getLevelItems()->find(item->getItemName())) {
                // A definition is a record and not a file, so the miss goes into m_missing alone
                // and the two lists no longer run in step. This test reads m_missing only; one
                // that pairs the lists by index must not add entries this way.
                m_missing.push_back("level item " + std::string(placement.c_str()) + ": definition " +
                                    item->getItemName().c_str());
            }
        }
    }
    // The count runs over all levels together, so a single level may place no items as long as
    // another does.
    EXPECT_GT(items, 0) << "a level places an item";
    EXPECT_TRUE(m_missing.empty()) << missing();
}

// The levels' scripts are kept as text until their objects run them; each line must already be one the message
// system takes: "Receiver->Command( arguments );" with a receiver the level names (or the player) and a command it
// knows.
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
        // Built anew for each level, so a name from one level cannot satisfy a script line of
        // another. State machines, triggers and dynamic meshes share the one set; a name found in
        // two of the containers is kept once, which is why the lookup below expects a count of
        // exactly 1.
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
        receivers.insert("player"); // the game's global name for the player's character
        // The ASSERT lines inside return from this lambda and not from the test: a line without an
        // arrow or a semicolon ends the check of its own list, and the remaining lists are still
        // checked. They compile here because the lambda returns void.
        const auto check = [&](const X_LevelDBMessageList& list) {
            for (const std::os& text : list) {
                ++lines;
                const std::string line = text.c_str();
                SCOPED_TRACE(line);
                // The first arrow splits receiver from command. For gate->Open( 1 ); the arrow is
                // at 4 and the semicolon at 15, so the receiver is substr(0, 4), gate, and the
                // command is substr(6, 9), Open( 1 ), without the semicolon.
                const std::size_t arrow = line.find("->");
                // Searched from the back, so a semicolon within the arguments stays part of the
                // command. Text behind the last semicolon is not looked at.
                const std::size_t end = line.rfind(';');
                ASSERT_NE(arrow, std::string::npos);
                ASSERT_NE(end, std::string::npos);
                EXPECT_EQ(receivers.count(line.substr(0, arrow)), 1u) << "the receiver is an object of the level";
                // Starts as null because EXPECT_NO_THROW records a failure and carries on: when
                // createFromCommand throws, the assignment does not happen and release below would
                // otherwise get an indeterminate pointer.
                X_Message* message = nullptr;
                EXPECT_NO_THROW(message =
                                    X_Message::createFromCommand(line.substr(arrow + 2, end - arrow - 2).c_str()));
                // The message is made only to see whether the text parses; it is not sent, and has
                // to be given back here for each line.
                X_Message::release(message);
            }
        };
        // A handler holds lines in three places: those run before, those tied to a state, and
        // those run after. All of them go through check, whatever state they belong to.
        const auto checkHandler = [&](const X_LevelDBFSMHandler& handler) {
            check(handler.alwaysBefore);
            for (const auto& [state, list] : handler.perState) {
                check(list);
            }
            check(handler.alwaysAfter);
        };
        for (const auto& [key, fsm] : level.getFSMContainer()->getEntries()) {
            checkHandler(fsm->getOnInitHandler());
            // The three tables can be walked in one loop because their accessors return references
            // to the same map type; a braced list of pointers to different types would not
            // compile. The init handler is a single handler and not a table, so it is checked
            // separately above.
            for (const auto* table : {&fsm->getSendHandlers(), &fsm->getSwitchHandlers(), &fsm->getOtherHandlers()}) {
                for (const auto& [name, handler] : *table) {
                    checkHandler(handler);
                }
            }
        }
        for (const auto& [key, mesh] : level.getDynamicMeshContainer()->getEntries()) {
            // Messages also hang on the animations of dynamic meshes, outside any state machine,
            // so these three lists need their own walk.
            for (const auto& [name, animation] : mesh->getAnimations()->getEntries()) {
                check(animation->getStartMessages());
                check(animation->getBackAtStartMessages());
                check(animation->getEndMessages());
            }
        }
    }
    // Guards against levels whose lists are all empty, for which none of the checks above would
    // have run.
    EXPECT_GT(lines, 0);
}

// The level sets up a trigger for every trigger record and fails to load when one cannot stand: each shipped
// trigger is named for its state machine, and its handlers parse with the level's state machines in place.
TEST_F(SampleContentTest, everyTriggerOfTheLevelsStandsOnItsStateMachineAndItsHandlersParse)
{
    const X_SharedDBLevelContainer& levels = *m_db.getLevels();
    int triggers = 0;
    for (int i = 0; i < levels.getCount(); ++i) {
        const X_SharedDBLevel& entry = *levels.getItem(i);
        SCOPED_TRACE(entry.getName().c_str());
        O_MemoryFile bytes((entry.getDirectory() + "/" + entry.getLevelFile()).c_str());
        X_LevelDBImportLevel level(const_cast<X_SharedDB*>(&m_db));
        level.load(bytes);
        // Holds the state machines already taken by a trigger, by address, so that the pass over
        // the level's state machines can leave them out.
        std::set<const X_LevelDBFSM*> triggerMachines;
        // The triggers stay alive until the end of the level's pass, because the handlers are
        // parsed only after all of them stand. Held by pointer, they keep their addresses when the
        // vector grows. The level is declared earlier and therefore outlives the triggers and
        // machines set up from its records.
        std::vector<std::unique_ptr<X_LevelRuntimeTrigger>> standing;
        for (const auto& [key, record] : level.getTriggerContainer()->getEntries()) {
            ++triggers;
            SCOPED_TRACE(key.c_str());
            standing.push_back(std::make_unique<X_LevelRuntimeTrigger>());
            try {
                standing.back()->setUp(key, record, nullptr, nullptr, nullptr, nullptr);
            } catch (O_Exception* e) {
                // The failure is recorded and the loop goes on, so one run names each trigger that
                // cannot stand. The half-made trigger is dropped so that the parsing pass below
                // does not touch it.
                ADD_FAILURE() << e->getErrorMessage();
                standing.pop_back();
                continue;
            }
            // Reached only after a successful setUp. The state machine of a trigger that failed is
            // thus not marked as taken and is set up as a plain one below, where lines addressed
            // to that name can still find a receiver.
            triggerMachines.insert(record->getFSM());
        }
        // The other state machines stand under their names, so that the triggers' lines find their receivers.
        std::vector<std::unique_ptr<X_LevelRuntimeFSM>> machines;
        for (const auto& [key, record] : level.getFSMContainer()->getEntries()) {
            // A trigger brings its own state machine, so making another from the same record would
            // put two objects under one name.
            if (!triggerMachines.count(record)) {
                machines.push_back(std::make_unique<X_LevelRuntimeFSM>());
                machines.back()->initialize(key, X_LevelRuntimeFSM::kPlainRadius, nullptr, record, nullptr, nullptr,
                                            nullptr, X_LevelRuntimeFSM::kPlainFlags);
            }
        }
        // A separate pass, since a line of the first trigger may address the last one: parsing
        // inside the loop that sets the triggers up would depend on their order.
        for (const auto& trigger : standing) {
            SCOPED_TRACE(trigger->getName().c_str());
            try {
                trigger->buildMessageLists(nullptr);
            } catch (O_Exception* e) {
                ADD_FAILURE() << e->getErrorMessage();
            }
            // Stands outside the try block and so also runs for a trigger whose lists failed to
            // parse; a bad line and a failing handler lookup are reported separately.
            EXPECT_NO_THROW(trigger->findHandler(X_LevelRuntimeTrigger::kActivateHandler));
        }
    }
    EXPECT_GT(triggers, 0);
}

// The combination system holds every sprite the effects draw, so each effect finds its images on the pages the game
// packed at start-up and adds none.
TEST_F(SampleContentTest, everyParticleFileLoadsOntoThePagesOfTheCombinationSystem)
{
    O_Script settings("globalconfig.txt");
    const Duskfall_GlobalConfig config(settings);
    // The recording state is reset before the engine is made, so that nothing set by an earlier
    // test in the same process carries over.
    RecordingConfig::reset();
    RecordingEngine engine;
    // The variable is not read again. It is built before any other effect and kept to the end of
    // the test, so that its sprites are on the pages when the count below is taken.
    const PS_ParticleSystem combination(config.getParticle().getCombinationRPSName().c_str(),
                                        PS_ParticleSystem::kGravity);
    // Taken after the combination system has loaded and before the first effect, this is the
    // number each effect must leave unchanged. If 2 pages are there now and an effect raises the
    // count to 3, one of its images was not among the combined sprites.
    const int pages = PS_TextureCombiner::find()->getPageCount();
    EXPECT_GT(pages, 0);
    const X_SharedDBParticleContainer& particles = *m_db.getParticles();
    int files = 0;
    for (int i = 0; i < particles.getCount(); ++i) {
        const X_SharedDBParticle& particle = *particles.getItem(i);
        for (int e = 0; e < particle.getEntryCount(); ++e) {
            const std::os path = particle.getDirectory() + "/" + particle.getEntryByIndex(e)->getFileName();
            SCOPED_TRACE(path);
            // Lives for one pass of the loop, so the effects are loaded one after another and not
            // all at once. The path is relative to the data folder, which the fixture has made
            // current.
            const PS_ParticleSystem system(path.c_str(), PS_ParticleSystem::kGravity);
            EXPECT_GT(system.getEmitters()->getCount(), 0);
            EXPECT_EQ(PS_TextureCombiner::find()->getPageCount(), pages);
            ++files;
        }
    }
    EXPECT_GT(files, 0);
}

// Each kind of record is walked down to its file names: sounds through category, sound, variant
// and file, decals through their textures. Nothing is decoded or played; a name passes when its
// file exists.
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
        // Music records give a complete path, so no directory is put in front as for the other
        // kinds.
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
            // The alpha picture is optional. Without this test an empty name would be checked as
            // the bare directory with a slash behind it.
            if (!texture.getAlphaFilename().empty()) {
                expectFile(record, decal.getDirectory() + "/" + texture.getAlphaFilename());
            }
        }
    }
    // The bound is on the sum over sounds, music, particles and decals, so at least 31 names have
    // to be looked at. Content cut below that needs a new bound here.
    EXPECT_GT(m_checked, 30) << "every kind of record was walked";
    EXPECT_TRUE(m_missing.empty()) << missing();
}

// The files a keyframe description block names: its "geometry" export and skin data, and its animations.
void expectDescriptionFiles(SampleContentTest& test, const std::string& record, O_Script& script, int block,
                            const std::os& directory);

TEST_F(SampleContentTest, everyKeyframeAndSkinDataFileResolves)
{
    // One row of work: a script, the blocks in it that name files, and the directory those names
    // are relative to. The script pointer belongs to the database record, so the rows must not
    // outlive m_db. Collecting rows first lets one loop at the end serve all five kinds of record.
    struct Owner
    {
        std::string record;
        O_Script* script;
        std::os directory;
        std::vector<std::string> blocks;
    };
    std::vector<Owner> owners;
    for (int i = 0; i < m_db.getSkeletons()->getCount(); ++i) {
        const X_SharedDBSkeleton& skeleton = *m_db.getSkeletons()->getItem(i);
        owners.push_back({"skeleton " + std::string(skeleton.getName().c_str()),
                          skeleton.getScript(),
                          skeleton.getDataDirectory(),
                          {"Skeleton"}});
    }
    for (int i = 0; i < m_db.getSkins()->getCount(); ++i) {
        const X_SharedDBSkin& skin = *m_db.getSkins()->getItem(i);
        const std::string record = "skin " + std::string(skin.getName().c_str());
        // A skin gets two rows with the same script, because its blocks refer to different
        // directories: LOD to the skin's own and Modifiers to that of its skeleton.
        owners.push_back({record, skin.getScript(), skin.getDataDirectory(), {"LOD"}});
        // The skin's modifiers animate the skeleton: their files lie beside the skeleton's.
        const X_SharedDBSkeleton* skeleton = m_db.getSkeletons()->find(skin.getSkeletonName().c_str());
        // Fatal because the skeleton's directory is read on the next line; a skin that names an
        // unknown skeleton ends the test.
        ASSERT_NE(skeleton, nullptr) << record;
        owners.push_back({record, skin.getScript(), skeleton->getDataDirectory(), {"Modifiers"}});
        for (int t = 0; t < skin.getTextureSetCount(); ++t) {
            expectFile(record, skin.getDataDirectory() + "/" + skin.getTextureSet(t));
        }
    }
    for (int i = 0; i < m_db.getSkinItems()->getCount(); ++i) {
        const X_SharedDBSkinItem& item = *m_db.getSkinItems()->getItem(i);
        owners.push_back({"skin item " + std::string(item.getName().c_str()),
                          item.getScript(),
                          item.getDataDirectory(),
                          {"LOD", "AnimationSet"}});
    }
    for (int i = 0; i < m_db.getWeapons()->getCount(); ++i) {
        const X_SharedDBWeapon& weapon = *m_db.getWeapons()->getItem(i);
        owners.push_back({"weapon " + std::string(weapon.getName().c_str()),
                          weapon.getScript(),
                          weapon.getDataDirectory(),
                          {"LOD", "AnimationSet", "Crosshair"}});
    }
    ASSERT_GT(m_db.getLevelItems()->getCount(), 0);
    for (int i = 0; i < m_db.getLevelItems()->getCount(); ++i) {
        const X_SharedDBLevelItem& item = *m_db.getLevelItems()->getItem(i);
        owners.push_back({"level item " + std::string(item.getName().c_str()),
                          item.getScript(),
                          item.getDataDirectory(),
                          {X_SharedDBLevelItem::getLODBlockName().c_str()}});
    }
    for (const Owner& owner : owners) {
        for (const std::string& name : owner.blocks) {
            // A block the script does not have counts 0 and is passed over, so optional blocks
            // such as Modifiers can be listed for every skin without causing a failure.
            for (int b = 0; b < owner.script->count(name.c_str()); ++b) {
                // Turns the b-th block of this name into its index among all blocks of the script,
                // which is the form expectDescriptionFiles hands to its lock.
                const int index = owner.script->getBlockIndex(name.c_str(), b);
                expectDescriptionFiles(*this, owner.record + " [" + name + "]", *owner.script, index, owner.directory);
            }
        }
    }
    EXPECT_GT(m_checked, 27) << "skeleton, skins, skin item, weapons and level items were walked";
    EXPECT_TRUE(m_missing.empty()) << missing();
}

// Files the sample content names before the part of the game that reads them is built, with the part that brings
// them. Whoever adds a file takes its row out: a row whose file exists fails, and so does a missing name without a
// row, so a mistyped name never hides here.
struct AwaitedFile
{
    // Compared for equality with what fromData returns, so a row has to use forward slashes and
    // the exact case; a row written with backslashes would match nothing.
    const char* file; // relative to the data folder, as the content spells it
    // Used solely in the message that asks for the row to be removed.
    const char* reader;
};
// None at present.
constexpr std::array<AwaitedFile, 0> kAwaitedFiles{};

// Collects misses from the settings and the remaining records first and judges them at the end in
// both directions: a miss without a row fails, and so does a row without a miss.
TEST_F(SampleContentTest, everyFileTheSettingsAndTheOtherRecordsNameResolvesOrIsAwaited)
{
    O_Script script("globalconfig.txt");
    const Duskfall_GlobalConfig config(script);
    const Duskfall_CharacterConfig& character = config.getCharacter();
    const Duskfall_LoadingScreenConfig& loading = config.getLoadingScreen();
    // Pairs the key, which is shown in the failure message, with the address of the value inside
    // config. The addresses stay valid because config lives to the end of the test. A new file
    // setting is covered by adding a row here.
    const std::pair<const char*, const std::os*> settings[] = {
        {"FootShadowFilename", &character.getFootShadowFilename()},
        {"FootShadowAlphaFilename", &character.getFootShadowAlphaFilename()},
        {"SingleShadowFilename", &character.getSingleShadowFilename()},
        {"SingleShadowAlphaFilename", &character.getSingleShadowAlphaFilename()},
        {"WeaponPriorityScriptName", &config.getPaths().getWeaponPriorityScriptName()},
        {"DifficultyScriptName", &config.getPaths().getDifficultyScriptName()},
        {"SaveScreen", &config.getSaveGame().getSaveScreen()},
        {"CombinationRPSName", &config.getParticle().getCombinationRPSName()},
        {"AdultContentReplaceTexture", &config.getParentalLock().getAdultContentReplaceTexture()},
        {"AdultContentReplaceAlphaTexture", &config.getParentalLock().getAdultContentReplaceAlphaTexture()},
        {"StartupVideoName", &config.getStartup().getStartupVideoName()},
        {"MenuLoadingScreen", &loading.getMenuLoadingScreen()},
        {"AINetworkCalculationScreen", &loading.getAINetworkCalculationScreen()},
        {"GameExitScreen", &loading.getGameExitScreen()},
        {"ProgressBar1Filename", &loading.getProgressBar1Filename()},
        {"ProgressBar1AlphaFilename", &loading.getProgressBar1AlphaFilename()},
        {"ProgressBar2Filename", &loading.getProgressBar2Filename()},
        {"ProgressBar2AlphaFilename", &loading.getProgressBar2AlphaFilename()},
    };
    for (const auto& [key, name] : settings) {
        // An empty value means that the setting names no file, and is neither counted nor checked.
        if (!name->empty()) {
            expectFile(std::string("globalconfig.txt ") + key, *name);
        }
    }
    // This setting names a folder and not a file, so it bypasses expectFile and its counter.
    EXPECT_TRUE(std::filesystem::is_directory(config.getPaths().getSharedDBPath().c_str())) << "SharedDBPath";

    // The surface materials' detail textures, loaded with the level from the data folder.
    const X_SharedDBSurfaceMaterialContainer& materials = *m_db.getSurfaceMaterials();
    for (int i = 0; i < materials.getCount(); ++i) {
        const X_SharedDBSurfaceMaterial& material = *materials.getItem(i);
        // A material has either both detail textures or none: once it reports having them, the
        // colour and the alpha name must each resolve.
        if (material.hasDetailTextures()) {
            const std::string record = "material " + std::string(material.getName().c_str());
            expectFile(record, material.getDetailColorTextureName());
            expectFile(record, material.getDetailAlphaTextureName());
        }
    }
    // The keyframe files of the projectiles, the camera paths, the skies and the graphic-novel pages.
    for (int i = 0; i < m_db.getProjectiles()->getCount(); ++i) {
        const X_SharedDBProjectile& projectile = *m_db.getProjectiles()->getItem(i);
        O_Script& own = *projectile.getScript();
        for (const char* block : {"LOD", "AnimationSet"}) {
            for (int b = 0; b < own.count(block); ++b) {
                expectDescriptionFiles(*this, "projectile " + std::string(projectile.getName().c_str()), own,
                                       own.getBlockIndex(block, b), projectile.getDataDirectory());
            }
        }
    }
    for (int i = 0; i < m_db.getCameraPaths()->getCount(); ++i) {
        const X_SharedDBCameraPath& path = *m_db.getCameraPaths()->getItem(i);
        // The path's animation blocks lie inside a block named after the path, so that block is
        // entered first; count and getBlockIndex below then work within it. The lock has to last
        // for the whole pass, while expectDescriptionFiles enters the inner block with a second
        // one.
        O_ScriptLock block(*path.getScript(), path.getName().c_str());
        O_Script& own = *path.getScript();
        for (int b = 0; b < own.count("AnimationSet"); ++b) {
            expectDescriptionFiles(*this, "camera path " + std::string(path.getName().c_str()), own,
                                   own.getBlockIndex("AnimationSet", b), path.getDirectory());
        }
    }
    for (int i = 0; i < m_db.getWorldSpheres()->getCount(); ++i) {
        const X_SharedDBWorldSphere& sphere = *m_db.getWorldSpheres()->getItem(i);
        O_Script& own = *sphere.getScript();
        // The block named after the sphere holds the geometry and animation entries itself, so its
        // index is passed on directly and no outer lock is needed.
        expectDescriptionFiles(*this, "world sphere " + std::string(sphere.getName().c_str()), own,
                               own.getBlockIndex(sphere.getName().c_str(), 0), sphere.getDirectory());
    }
    for (int i = 0; i < m_db.getGraphicNovelPages()->getCount(); ++i) {
        const X_SharedDBGraphicNovelPage& page = *m_db.getGraphicNovelPages()->getItem(i);
        O_Script& own = *page.getScript();
        expectDescriptionFiles(*this, "graphic-novel page " + std::string(page.getName().c_str()), own,
                               own.getBlockIndex(page.getName().c_str(), 0), page.getDirectory());
    }
    EXPECT_GT(m_checked, 30) << "every kind of setting and record was walked";

    std::string unexpected;
    // Walks both lists by the same index, which holds because in this test misses are added by
    // expectFile alone.
    for (std::size_t i = 0; i < m_missing.size(); ++i) {
        const bool awaited = std::any_of(std::begin(kAwaitedFiles), std::end(kAwaitedFiles),
                                         [&](const AwaitedFile& row) { return m_missingFiles[i] == row.file; });
        if (!awaited) {
            unexpected += m_missing[i] + "\n";
        }
    }
    EXPECT_EQ(unexpected, "") << "names that resolve to no file";
    // The opposite check: a row fails when its file is not among the misses, be it that the file
    // is there now or that no setting or record walked here names it any more.
    for (const AwaitedFile& row : kAwaitedFiles) {
        EXPECT_NE(std::find(m_missingFiles.begin(), m_missingFiles.end(), row.file), m_missingFiles.end())
            << row.file << " is named and exists now: take its row out of the awaited files (" << row.reader << ")";
    }
}

// The indices of the script's "LOD" blocks among all its blocks, as the factories pass them.
std::vector<int> lodBlocks(O_Script& script)
{
    // Keeps the script's order, so element 0 belongs to the first LOD block. The loaders take the
    // vector's size and data() as count and array.
    std::vector<int> indices;
    for (int i = 0; i < script.count("LOD"); ++i) {
        indices.push_back(script.getBlockIndex("LOD", i));
    }
    return indices;
}

// Draws the object 5 units in front of a camera on the recording driver; returns the number of draws.
int render(P_BaseObject& object, RecordingEngine& engine)
{
    P_Scene scene;
    P_Camera camera;
    // The distance also decides the level of detail: the skins are expected to use level 0 when
    // drawn from here.
    object.setPosition(0.0f, 0.0f, 5.0f);
    object.addTo(&scene);
    // Cleared right before the frame, so the count returned covers this object's draws and not
    // those of earlier calls.
    engine.log().clear();
    engine.driver().beginScene();
    scene.render(&camera);
    engine.driver().endScene();
    // The scene is local to this function while the object belongs to the caller, so the object
    // has to leave the scene before the scene is destroyed.
    object.remove();
    return engine.log().count("render");
}

// Items and weapons ignore tracks for bones they lack, as their factories do.
struct IgnoreUnknownBones final : KF2::KF_ObjectKeyframeAnimationCallback
{
    void onTrack(int, KF2::KF_NodeKeyframes*) override {}
};

TEST_F(SampleContentTest, everySkinSkinItemWeaponAndLevelItemLoadsAsTheFactoriesLoadItAndLeavesNothingBehind)
{
    RecordingEngine engine;
    // The second of two rounds must end where it started: what the first leaves is the scripts' and the
    // libraries' one-time growth, anything more is a leak.
    std::int64_t liveBefore = 0;
    try {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            // Files and work buffers kept by the library from the previous round are let go before
            // the count is taken. The same steps follow the last round, so both counts are taken
            // in the same state.
            KF2::closeFile();
            KF2::freeWorkBuffers();
            engine.log().clear();
            // Overwritten in each round, so the value that survives is the one from the start of
            // the second. If 1000 allocations are live before the first round and 1040 before the
            // second, the end has to show 1040 again; the 40 are the accepted one-time growth.
            liveBefore = O_Memory::getNewCount() - O_Memory::getDeleteCount();
            const X_SharedDBSkinContainer& skins = *m_db.getSkins();
            // The exact number of shipped skins, as with the 3 weapons and 4 level items below:
            // adding or removing one means changing its number here.
            ASSERT_EQ(skins.getCount(), 2);
            for (int i = 0; i < skins.getCount(); ++i) {
                const X_SharedDBSkin& skin = *skins.getItem(i);
                SCOPED_TRACE(skin.getName().c_str());
                const X_SharedDBSkeleton* skeletonRecord = m_db.getSkeletons()->find(skin.getSkeletonName().c_str());
                ASSERT_NE(skeletonRecord, nullptr);
                // Declared before body, which is loaded with a pointer to it, so that it is
                // destroyed after body.
                KF2::KF_ObjectAnimation skeleton;
                {
                    // The scripts name files relative to their record's directory. The inner
                    // braces end the change right after loading, so the next directory is entered
                    // from the data folder again, which matters because the records' directories
                    // may be relative to it.
                    const O_FileDirectoryChange into(skeletonRecord->getDataDirectory().c_str());
                    skeleton.load(skeletonRecord->getScript(), "Skeleton");
                }
                O_Script& script = *skin.getScript();
                const std::vector<int> levels = lodBlocks(script);
                ASSERT_EQ(levels.size(), 2u) << "two levels of detail";
                KF2::KF_VertexAnimationLODs body;
                {
                    const O_FileDirectoryChange into(skin.getDataDirectory().c_str());
                    body.load(&skeleton, static_cast<int>(levels.size()), &script, levels.data());
                }
                if (script.count("Modifiers") > 0) {
                    const O_FileDirectoryChange into(skeletonRecord->getDataDirectory().c_str());
                    // The modifiers are read through body's skeleton but lie beside the skeleton's
                    // files, hence the skeleton's directory and not the skin's.
                    body.getSkeleton()->readScriptParameters(&script, "Modifiers");
                }
                ASSERT_GT(skin.getTextureSetCount(), 0);
                for (int t = 0; t < skin.getTextureSetCount(); ++t) {
                    const O_FileDirectoryChange into(skin.getDataDirectory().c_str());
                    KF2::KF_MemoryContainer set;
                    // Each set is loaded into a container of its own and applied to the body, so
                    // all sets are tried on the same skin before it is drawn.
                    KF2::KF_ObjectAnimation::loadMaterials(&set, skin.getTextureSet(t).c_str());
                    body.applyToSkins(&set);
                }
                for (int level = 0; level < body.getLODCount(); ++level) {
                    EXPECT_NO_THROW(body.getLOD(level)->validateSkinData()) << level;
                }
                // Every animation of the skin's set (the skeleton's and its own) poses the body.
                const X_SharedDBAnimationSet& animations = *skin.getAnimationSet();
                ASSERT_GT(animations.getAnimationCount(), 3);
                for (int a = 0; a < animations.getAnimationCount(); ++a) {
                    const int index = animations.getAnimation(a)->getIndex();
                    // The set may list indices the body does not have; those are skipped here, and
                    // the ones the game cannot do without are demanded by number further down.
                    if (body.hasAnimation(index)) {
                        EXPECT_TRUE(body.setAnimationTime(index, 0.2f, nullptr)) << index;
                    }
                }
                // Comes after the loop over all animations so that the walk is the pose in place
                // when the body is drawn; the check of the bone matrices below depends on it.
                EXPECT_TRUE(body.setAnimationFrame(1, 8.0f, nullptr)) << "walking";
                // The clips sit at the numbers the states ask for: stand (what a character without input plays),
                // walk, run, jump, fall, land and the plain-hit and blast deaths.
                for (const int index : {12, 1, 2, 39, 42, 43, 49, 54}) {
                    EXPECT_TRUE(body.hasAnimation(index)) << index;
                }
                EXPECT_GT(render(body, engine), 0);
                // Meaningful only after the render above, since the level in use is chosen for the
                // distance at which the body was drawn.
                EXPECT_EQ(body.getUsedLOD(), body.getLOD(0));
                P_VirtualObject* skinNode = body.getLOD(0)->getSkinObject()->getNode(0);
                EXPECT_TRUE(skinNode->isEnabled()) << "skinned and drawn";
                bool moved = false;
                for (const M_Matrix4x3Template<float>& bone : body.getLOD(0)->getBoneMatrices()) {
                    // One bone that differs from the identity is enough. If all were still the
                    // identity, the animation would have been accepted without reaching the skin.
                    moved = moved || !(bone == M_Matrix4x3Template<float>::identity());
                }
                EXPECT_TRUE(moved) << "the walk bends the body";
            }

            IgnoreUnknownBones ignore;
            // Installed after the skins are done, so they load without it and only skin items,
            // weapons and level items have their unknown tracks ignored.
            KF2::setObjectKeyframeAnimationCallback(&ignore);
            const X_SharedDBSkinItemContainer& items = *m_db.getSkinItems();
            ASSERT_GT(items.getCount(), 0);
            for (int i = 0; i < items.getCount(); ++i) {
                const X_SharedDBSkinItem& item = *items.getItem(i);
                SCOPED_TRACE(item.getName().c_str());
                const O_FileDirectoryChange into(item.getDataDirectory().c_str());
                const std::vector<int> levels = lodBlocks(*item.getScript());
                KF2::KF_ObjectAnimationLODs mesh;
                mesh.load(item.getScript(), static_cast<int>(levels.size()), levels.data());
                for (int level = 0; level < mesh.getLODCount(); ++level) {
                    // Each level of detail is its own object and needs the animations itself,
                    // whichever level is later drawn.
                    mesh.getLOD(level)->readScriptParameters(item.getScript(), "AnimationSet");
                }
                EXPECT_GT(render(mesh, engine), 0);
            }
            const X_SharedDBWeaponContainer& weapons = *m_db.getWeapons();
            ASSERT_EQ(weapons.getCount(), 3);
            for (int i = 0; i < weapons.getCount(); ++i) {
                const X_SharedDBWeapon& weapon = *weapons.getItem(i);
                SCOPED_TRACE(weapon.getName().c_str());
                const O_FileDirectoryChange into(weapon.getDataDirectory().c_str());
                O_Script& script = *weapon.getScript();
                const std::vector<int> levels = lodBlocks(script);
                KF2::KF_ObjectAnimationLODs mesh;
                mesh.load(&script, static_cast<int>(levels.size()), levels.data());
                for (int level = 0; level < mesh.getLODCount(); ++level) {
                    mesh.getLOD(level)->readScriptParameters(&script, "AnimationSet");
                }
                EXPECT_TRUE(mesh.hasAnimation(0)) << "idle";
                EXPECT_TRUE(mesh.setAnimationFrame(1, 2.0f, nullptr)) << "shooting";
                EXPECT_GT(render(mesh, engine), 0);
                // The crosshair is a separate object read from the weapon's script, loaded while
                // the weapon's directory is still current.
                KF2::KF_ObjectAnimation crosshair;
                crosshair.load(&script, "Crosshair");
                EXPECT_EQ(crosshair.getNodeCount(), 1);
            }
            const X_SharedDBLevelItemContainer& levelItems = *m_db.getLevelItems();
            ASSERT_EQ(levelItems.getCount(), 4);
            for (int i = 0; i < levelItems.getCount(); ++i) {
                const X_SharedDBLevelItem& item = *levelItems.getItem(i);
                SCOPED_TRACE(item.getName().c_str());
                const O_FileDirectoryChange into(item.getDataDirectory().c_str());
                const std::vector<int> levels = lodBlocks(*item.getScript());
                // Fatal because load below would otherwise be called with a count of 0 and no
                // usable array.
                ASSERT_FALSE(levels.empty());
                KF2::KF_ObjectAnimationLODs mesh;
                mesh.load(item.getScript(), static_cast<int>(levels.size()), levels.data());
                EXPECT_GT(render(mesh, engine), 0);
            }
            // The callback object ends with this round of the loop, so the library must not keep
            // its address.
            KF2::setObjectKeyframeAnimationCallback(nullptr);
        }
    } catch (O_Exception* e) {
        // When an exception leaves the loop, the callback object is already destroyed while its
        // address may still be registered, so it is taken out here as well.
        KF2::setObjectKeyframeAnimationCallback(nullptr);
        // The engine throws pointers, which googletest would report without their text. FAIL
        // returns from the test, so the comparison of allocations is skipped after an error.
        FAIL() << e->getErrorMessage();
    }
    KF2::closeFile();
    KF2::freeWorkBuffers();
    // The log's entries take memory too; it is emptied here as at the start of a round, so that
    // the recorded draws do not show up as a difference.
    engine.log().clear();
    // Under a sanitizer the counting operator new is not the one in use and both counts stay put.
    EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), liveBefore) << "every allocation released";
}

void expectDescriptionFiles(SampleContentTest& test, const std::string& record, O_Script& script, int block,
                            const std::os& directory)
{
    // Enters the block for the rest of the function, so the counts and parses below see its
    // entries alone. The index must come from getBlockIndex on the same script, at the level the
    // script is in at the time of the call.
    O_ScriptLock lock(script, block);
    if (script.count("geometry") > 0) {
        script.parse(KF2::getGeometryVariables(), "geometry", 0, false);
        // The geometry variables write into one description shared by the library, so its names
        // are used right after the parse, before another parse replaces them.
        const KF2::KF_ObjectDescription& d = KF2::getObjectDescription();
        test.expectFile(record, directory + "/" + d.exportData);
        // Skin data is optional; an empty text has a zero as its first character and is left out.
        if (d.skinData[0]) {
            test.expectFile(record, directory + "/" + d.skinData);
        }
    }
    for (int a = 0; a < script.count("animation"); ++a) {
        // Declared inside the loop and zeroed each time, so an animation entry without a file name
        // cannot inherit the one before it.
        char fileName[KF2::KF_ObjectDescription::kTextCapacity] = {};
        int index = 0;
        // The empty last row ends the table, as parse is given no length. The size in the file
        // name's row tells parse how much the buffer holds.
        const O_Script::Variables variables[] = {
            {"index", &index, nullptr, O_Script::t_int, 0},
            {"filename", fileName, nullptr, O_Script::t_string, sizeof fileName},
            {},
        };
        script.parse(variables, "animation", a, false);
        test.expectFile(record, directory + "/" + fileName);
    }
}
} // namespace
