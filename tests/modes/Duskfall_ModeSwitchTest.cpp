/*
 * Builds a whole mode switch out of test modes and checks what it does to them through a shared
 * journal of text events. TestModeFactory makes the modes, which write entries such as
 * "game.created" or "menu.destroyed", and the tests compare their order. The fixture runs in the
 * sample content directory, and its build method creates the switch with that factory.
 * Command-line options are static and take effect during the build, so a test sets them first. The
 * journal, factory and renderer must outlive the switch, because modes still write to the journal
 * while they are deleted.
 */
#include "modes/Duskfall_ModeSwitch.h"

#include "messages/X_Dump.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"
#include "modes/Duskfall_ConsoleModeInterface.h"
#include "modes/Duskfall_GameModeInterface.h"
#include "modes/Duskfall_ModeFactory.h"
#include "modes/Duskfall_SaveGameInterface.h"
#include "modes/Duskfall_StatisticsModeInterface.h"
#include "modes/X_GraphicNovelMode.h"
#include "modes/X_HUDMode.h"
#include "modes/X_SystemMessage.h"
#include "settings/DuskfallCommandLine.h"
#include "tests/modes/ModeSwitchFixture.h"
#include "tests/support/ScratchDir.h"

#include "audio/X_AudioMessage.h"

#include "G_Image.h"
#include "G_ImageException.h"
#include "O_Exception.h"
#include "O_File.h"
#include "O_Memory.h"
#include "O_MemoryFile.h"
#include "O_System.h"
#include "S_Listener.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// A type of its own, so that a test expecting the factory's failure is not satisfied by some other
// O_Exception. It is thrown and caught as a pointer.
class TestFactoryException final : public O_Exception
{
};

// Every test mode notes its birth with the audio it was given, and its death.
template <class Base> class FactoryMode : public Recorded<Base>
{
public:
    FactoryMode(const Duskfall_ModeFactory::ModeContext& context, const std::string& name, Journal* journal)
        : Recorded<Base>(context.renderer, context.audio, context.instance, context.window)
    {
        // Gives the recorder its name and journal, so it has to come before the first note;
        // "console" and "created" then give "console.created".
        this->record(name, journal);
        this->note("created");
    }
    // Runs while the recording base is still alive, so the last note can be written.
    ~FactoryMode() override { this->note("destroyed"); }
};

// One object plays three parts: the overlay the switch shows, the console interface it controls,
// and the receiver of verbose text. The two getters hand out this same object, so nothing extra
// has to be deleted.
class FactoryConsole final : public FactoryMode<X_OverlaidModeBase>,
                             public Duskfall_ConsoleModeInterface,
                             public X_VerboseObjectInterface
{
public:
    using FactoryMode::FactoryMode;
    X_OverlaidModeBase* getMode() override { return this; }
    void setCommandLineVisible(bool visible) override { note(visible ? "command line on" : "command line off"); }
    X_VerboseObjectInterface* getVerboseInterface() override { return this; }
    // Appended and kept out of the journal, so dumped text does not disturb the comparisons of
    // events.
    void print(const char* text) override { printed += text; }

    std::string printed;
};

class FactoryStatistics final : public FactoryMode<X_OverlaidModeBase>, public Duskfall_StatisticsModeInterface
{
public:
    using FactoryMode::FactoryMode;
    X_OverlaidModeBase* getMode() override { return this; }
    void updateProfileDisplay() override { note("profile display"); }
};

// Named as the game's HUD, so that the sample settings' sound lines addressed to it parse.
class FactoryHUD final : public X_HUDMode
{
public:
    // Takes an identity from the pool of its own type and gives it a name, which is how a text
    // message finds it. The name is attached to the object number, so the number has to be
    // allocated first.
    FactoryHUD(const Duskfall_ModeFactory::ModeContext& context, Journal* journal)
        : X_HUDMode(context.renderer, context.audio, context.instance, context.window), m_journal(journal)
    {
        auto& pool = X_ObjectIDImplementation<FactoryHUD>::instance();
        const X_ObjectID id = pool.allocateID(this);
        pool.setName(id.getObjectNumber(), "Duskfall_HUDMode");
        setObjectID(id);
        note("HUD.created");
    }
    ~FactoryHUD() override
    {
        // Returns the number to the pool it came from; left out, the name would go on pointing at
        // a deleted HUD.
        X_ObjectIDImplementation<FactoryHUD>::instance().freeID(*getObjectID());
        note("HUD.destroyed");
    }
    void update(float) override {}
    void render() override {}
    void load(O_MemoryFile&) override {}
    void save(O_MemoryFile&) override {}

private:
    void note(const char* event)
    {
        // The journal is null while the factory has its journal switched off.
        if (m_journal) {
            m_journal->push_back(event);
        }
    }

    Journal* m_journal;
};

// Ties the sound message to this class. Having the right name is not enough for a sound line to be
// delivered: the receiving type needs a handler for it too.
X_REGISTER_MESSAGE_RECEIVER(FactoryHUD, X_AudioMessage_PlaySound, &X_ReceiverSound::playSound, nullptr);

class FactoryGraphicNovel final : public FactoryMode<X_GraphicNovelMode>
{
public:
    using FactoryMode::FactoryMode;
    void load(O_MemoryFile&) override {}
    void save(O_MemoryFile&) override {}
};

class FactoryMenu final : public FactoryMode<X_BasicModeBase>
{
public:
    using FactoryMode::FactoryMode;
    void onNextModeFade(float) override {}
    void onActivated(bool) override { note("onActivated"); }
};

// The game between levels; the operations the mode switch asks for land in the journal.
class FactoryGame final : public Recorded<X_GameModeBase>, public Duskfall_GameModeInterface
{
public:
    // The base is built empty and gets its renderer, audio and window from reinit, unlike the
    // other modes, which pass them to the base constructor. The name and journal follow, and only
    // then can the birth be noted.
    FactoryGame(const Duskfall_ModeFactory::ModeContext& context, Journal* journal, Duskfall_GameInfo* gameInfo)
        : m_gameInfo(gameInfo)
    {
        reinit(context.renderer, context.audio, context.instance, context.window);
        record("game", journal);
        note("created");
    }
    ~FactoryGame() override
    {
        // Tells whether the game information was made to let go first. The longer text does not
        // end in "destroyed", so the teardown test, which filters on that word, would miss its
        // "game.destroyed" entry and fail.
        note(m_gameInfo && m_gameInfo->getGameMode() ? "destroyed while the game information holds it" : "destroyed");
    }

    void onNextModeFade(float) override {}
    void onActivated(bool) override { note("onActivated"); }
    void cleanup() override {}
    void levelDeinit() override {}
    void pause() override {}
    void unpause() override {}
    void loadGameState(O_MemoryFile&) override {}
    void saveGameState(O_MemoryFile&) override {}

    float getGameSpeed() const override { return 1.0f; }
    float getFadeValue() const override { return 1.0f; }
    bool wasWorldRendered() const override { return false; }
    // The fixed answers describe a game with no level running and no player, which is enough for
    // the switch to be built and to change modes.
    bool isLevelRunning() const override { return false; }
    float getBulletTimeEnergy() const override { return 0.0f; }
    bool isBulletTimeActive() const override { return false; }
    float getBulletTimeMarker() const override { return 0.0f; }
    bool isGameLevelEnabled(const std::os&) const override { return false; }
    bool isPaused() const override { return paused; }
    bool getCameraView(float&, float&, float&) const override { return false; }
    bool isZoomed() const override { return false; }
    bool isWeaponSelectionStep() const override { return false; }
    bool isWeaponSelectionAccepted() const override { return false; }
    bool isWeaponSelectionClosed() const override { return false; }
    bool isNewWeaponChosen() const override { return false; }
    bool showShootDodgeTip() const override { return false; }
    bool showBulletTimeTip() const override { return false; }
    int getCurrentDifficultyLevelID() const override { return 1; }
    float getWideScreenValue() const override { return 1.0f; }
    float getWideScreenMultiplier() const override { return 1.0f; }
    Duskfall_CharacterInterface* getPlayerCharacter() const override { return nullptr; }
    bool canSaveNow() const override { return false; }
    bool hasSavedGameToLoad() const override { return false; }
    int getSavesLeft() const override { return 0; }
    void countSave() override {}
    void refundSave() override {}
    void saveGameState(O_MemoryFile&, bool) override {}
    void endLevel() override {}

    X_GameModeBase* getMode() override { return this; }
    // The slot, the file name and the operation arrive as separate calls, and each leaves its own
    // entry. Loading slot 3 therefore reads "game.slot 3", "game.operation 2", in the order the
    // switch made the calls.
    void setOperationSlot(int slot) override { note("slot " + std::to_string(slot)); }
    void setPendingFileName(const std::os& fileName) override { note("file " + fileName); }
    void requestOperation(int operation) override { note("operation " + std::to_string(operation)); }
    void startServices() override { note("startServices"); }

    // Set directly by a test, since pause and unpause do nothing here.
    bool paused = false;

private:
    Duskfall_GameInfo* m_gameInfo;
};

// Builds the test modes; throws instead of building the mode named in failAt.
class TestModeFactory final : public Duskfall_ModeFactory
{
public:
    explicit TestModeFactory(Journal& journal) : m_journal(journal) {}

    void setParentalLock(bool on) override
    {
        // Written by the factory itself and not by a mode, so the entry has no name before a dot.
        if (!journalOff) {
            m_journal.push_back(on ? "parental lock on" : "parental lock off");
        }
    }
    void setNetworkCalculationScreen(const char* picture) override { networkPicture = picture; }

    std::unique_ptr<Duskfall_ConsoleModeInterface> createConsoleMode(const ModeContext& context,
                                                                     const X_ObjectID*) override
    {
        return make<FactoryConsole>("console", context, context, "console", journal());
    }
    std::unique_ptr<Duskfall_StatisticsModeInterface> createStatisticsMode(const ModeContext& context,
                                                                           Duskfall_GameInfo* info) override
    {
        // Kept for createGameMode, which hands it to the game. This relies on the statistics mode
        // being built before the game.
        gameInfo = info;
        return make<FactoryStatistics>("statistics", context, context, "statistics", journal());
    }
    std::unique_ptr<X_HUDMode> createHUDMode(const ModeContext& context, Duskfall_GameInfo*, X_SharedDB*) override
    {
        return make<FactoryHUD>("HUD", context, context, journal());
    }
    std::unique_ptr<Duskfall_GameModeInterface> createGameMode(const ModeContext& context, const GameModeSetup& setup,
                                                               Duskfall_GlobalConfig&) override
    {
        // Copied so that the identities the switch passed can be compared after the build.
        gameSetup = setup;
        return make<FactoryGame>("game", context, context, journal(), gameInfo);
    }
    std::unique_ptr<X_GraphicNovelMode> createGraphicNovelMode(const ModeContext& context, X_SharedDB*,
                                                               const X_ObjectID*, const X_ObjectID*) override
    {
        return make<FactoryGraphicNovel>("graphicnovel", context, context, "graphicnovel", journal());
    }
    std::unique_ptr<X_BasicModeBase> createMenuMode(const ModeContext& context, const X_ObjectID*, const X_ObjectID*,
                                                    Duskfall_SaveGameInterface*, Duskfall_GameInfo*, bool) override
    {
        return make<FactoryMenu>("menu", context, context, "menu", journal());
    }

    // Name of the mode whose creation is to throw, spelled as in the calls to make below, for
    // example "HUD" or "graphicnovel".
    std::string failAt;
    // Switches off the factory's own bookkeeping while allocations are counted, because strings
    // and set nodes would count too.
    bool journalOff = false;
    // A set, so two modes sharing one audio would bring the count below six.
    std::set<X_AudioImplementation*> audios;
    std::string networkPicture;
    Duskfall_GameInfo* gameInfo = nullptr;
    GameModeSetup gameSetup{};

private:
    Journal* journal() { return journalOff ? nullptr : &m_journal; }

    template <class Mode, class... Arguments>
    std::unique_ptr<Mode> make(const std::string& name, const ModeContext& context, Arguments&&... arguments)
    {
        // Checked before the object is made, so the failing mode leaves neither a "created" nor a
        // "destroyed" entry.
        if (name == failAt) {
            O_Exception::raise<TestFactoryException>("%s cannot be built", name.c_str());
        }
        // Also skipped while the journal is off, because inserting into the set can allocate and
        // would spoil the memory balance.
        if (!journalOff) {
            audios.insert(context.audio);
        }
        return std::make_unique<Mode>(std::forward<Arguments>(arguments)...);
    }

    Journal& m_journal;
};

// Counts the texts the verbose output receives that start with a prefix.
std::vector<std::string>& verboseLines()
{
    // Static because the verbose callback is a plain function and has no fixture to write to. It
    // keeps its lines between tests, so a test clears it before use.
    static std::vector<std::string> lines;
    return lines;
}

void keepVerboseLine(const char* text)
{
    verboseLines().emplace_back(text);
}

// The reuse delay of object numbers passes between any two reads, so that building and tearing down again
// reuses the numbers instead of growing the pools.
class FastObjectIDTimer final : public X_ObjectIDTimer
{
public:
    // Each read moves the clock on by 4000, so two reads are never close together. The member is
    // mutable because the method is const.
    float getTime() const override { return m_time += 4000.0f; }

private:
    mutable float m_time = 0.0f;
};

class DuskfallModeSwitchTest : public ::testing::Test
{
protected:
    // The sound library is put into manual mixing before a mode switch can exist, and the options
    // are cleared so that nothing set elsewhere steers the build.
    DuskfallModeSwitchTest() : m_factory(m_journal)
    {
        S_Test::useManualMixing(2, 8000);
        DuskfallCommandLine::resetOptions();
        m_renderer = makeRecordingRenderer();
    }
    ~DuskfallModeSwitchTest() override
    {
        // Deleted by hand and first, because the volumes below have to be put back after the
        // switch has stopped changing them.
        m_switch.reset();
        // The first mode's fade-in scaled the sound library's volumes and the tests stop before it ends.
        S_Listener::setGlobalMusicVolume(X_AudioImplementation::getGlobalMusicVolume());
        S_Listener::setGlobalEffectsVolume(X_AudioImplementation::getGlobalEffectsVolume());
        DuskfallCommandLine::resetOptions();
        RecordingConfig::reset();
    }

    void build()
    {
        // The new switch is complete before the old one is replaced. A test that builds twice
        // resets m_switch first, or two switches would exist side by side. If construction throws,
        // m_switch keeps what it held.
        m_switch = std::make_unique<Duskfall_ModeSwitch>(m_renderer.get(), nullptr, nullptr, nullptr, nullptr, &m_factory);
    }

    // The events of the journal that end with the word.
    Events ending(const std::string& word) const
    {
        Events found;
        for (const std::string& event : m_journal) {
            // An event that equals the word itself does not count. For "game.created" and
            // ".created" the sizes are 12 and 8, so the comparison starts at position 4 and
            // matches.
            if (event.size() > word.size() && event.compare(event.size() - word.size(), word.size(), word) == 0) {
                found.push_back(event);
            }
        }
        return found;
    }

    static void sendToOwner(const char* line)
    {
        // The parsed message belongs to this method, which releases it after sending. The target
        // is named inside the text, and the sender is an empty identity.
        X_Message* message = X_Message::parseText(line);
        X_MessageQueue::send(message, X_ObjectID());
        X_Message::release(message);
    }

    // The staged sample content is the launch directory; the build works in its "data".
    const O_FileDirectoryChange m_root{DF_CONTENT_DIR};
    // Declared before the factory and the switch, which both lead back to it. Members are
    // destroyed from the last to the first, so the journal goes after them.
    Journal m_journal;
    TestModeFactory m_factory;
    std::unique_ptr<X_RendererImplementation> m_renderer;
    std::unique_ptr<Duskfall_ModeSwitch> m_switch;
};

TEST_F(DuskfallModeSwitchTest, buildsTheModesInOrderUnderTheLoadingScreenAndStartsInTheMenu)
{
    // Read after the fixture has changed directory, so this is the content folder and not the
    // folder the test program was started in.
    const std::filesystem::path launch = std::filesystem::current_path();
    verboseLines().clear();
    // Hooked in for the build alone; the previous callback is kept so that it can be put back.
    const O_System::VerboseCallback previous = Sys.setVerboseCallback(&keepVerboseLine);
    build();
    Sys.setVerboseCallback(previous);

    EXPECT_EQ(ending(".created"), (Events{"console.created", "statistics.created", "HUD.created", "game.created",
                                          "graphicnovel.created", "menu.created"}));
    EXPECT_EQ(m_factory.audios.size(), 6u) << "each mode has an audio of its own";
    EXPECT_EQ(m_factory.audios.count(nullptr), 0u);
    EXPECT_EQ(m_journal.front(), "parental lock off");
    EXPECT_EQ(m_factory.networkPicture, "Pictures\\LoadingAI.tga");

    Events phases;
    for (const std::string& line : verboseLines()) {
        if (line.rfind("Loading screen: ", 0) == 0) {
            // The prefix is 16 characters long and 6 more follow the name, so both are cut. A line
            // of 26 characters leaves 26 - 16 - 6 = 4, which is a name like "DONE".
            phases.push_back(line.substr(16, line.size() - 16 - 6));
        }
    }
    EXPECT_EQ(phases, (Events{"DF_MS_SHAREDDB", "DF_MS_CONSOLEMODE", "DF_MS_STATISTICSMODE", "DF_MS_HUDMODE",
                              "DF_MS_GRAPHICNOVELMODE", "DF_MS_MENUMODE", "DF_MS_FLUSH", "DONE"}))
        << "the test game completes no world-service phases of its own";

    EXPECT_EQ(m_switch->getCurrentModeName(), "menu");
    // No frame has been run yet, so the first transition has begun but cannot have finished.
    EXPECT_EQ(m_switch->getTransitionState(), X_ModeSwitch::kTransitionFadingIn);
    const auto startServices = std::find(m_journal.begin(), m_journal.end(), "game.startServices");
    const auto menuCreated = std::find(m_journal.begin(), m_journal.end(), "menu.created");
    // Both are positions in the same journal, so the smaller one happened earlier.
    EXPECT_LT(menuCreated, startServices) << "the services are started once every mode exists";

    X_OverlaidModeBase* hud = m_switch->getOverlay(0);
    EXPECT_EQ(hud->getStatus(), X_OverlaidModeBase::kShownWithoutFocus);
    EXPECT_EQ(m_switch->getFocusOverlay(), nullptr);
    EXPECT_EQ(m_switch->getOverlay(1)->getStatus(), X_OverlaidModeBase::kHidden) << "no console without developer";
    EXPECT_EQ(X_Dump::getSink(), nullptr);
    // The switch moves into "data" and stays there while it lives, so relative paths used after a
    // build start from that folder.
    EXPECT_EQ(std::filesystem::current_path(), launch / "data");
    EXPECT_TRUE(m_switch->getSaveGames()->isInitialised());
    EXPECT_NE(m_switch->getGameInfo().getGameMode(), nullptr);
    EXPECT_NE(m_switch->getGameInfo().getGraphicNovelMode(), nullptr);
    // These compare pointers: the game was given the identities held by the live HUD and switch,
    // not copies of them.
    EXPECT_EQ(m_factory.gameSetup.hudID, static_cast<X_HUDMode*>(hud)->getObjectID());
    EXPECT_EQ(m_factory.gameSetup.ownerID, m_switch->getOwnerID());
    EXPECT_EQ(m_factory.gameSetup.modeSwitchID, m_switch->getObjectID());

    // Looks the owner up by name as a text message would, and then checks that it is the identity
    // the switch reports.
    X_ObjectID owner;
    ASSERT_TRUE(X_ObjectIDImplementationBase::getObjectID("Duskfall_ModeSwitch", owner));
    EXPECT_EQ(owner, *m_switch->getOwnerID());
    EXPECT_NE(owner, *m_switch->getObjectID()) << "DFS_* and S_* messages go to two identities";
    ASSERT_NE(m_switch->getShutdownPhases(), nullptr);
    EXPECT_STREQ(m_switch->getShutdownPhases()->picture, "Pictures\\LoadingExit.tga");
}

TEST_F(DuskfallModeSwitchTest, answersItsModesByIndexAndByExactName)
{
    build();
    // The indices do not follow the order of creation: the HUD is overlay 0 although the console
    // and the statistics are built before it. Code that addresses a mode by number depends on this
    // table.
    const struct
    {
        const char* name;
        X_ModeBase* mode;
    } modes[] = {
        {"HUD", m_switch->getOverlay(0)},        {"console", m_switch->getOverlay(1)},
        {"statistics", m_switch->getOverlay(2)}, {"game", m_switch->getBasicMode(0)},
        {"menu", m_switch->getBasicMode(1)},     {"graphicnovel", m_switch->getBasicMode(2)},
    };
    for (const auto& row : modes) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(row.mode, nullptr);
        EXPECT_EQ(m_switch->findMode(row.name), row.mode);
    }
    EXPECT_EQ(m_switch->getOverlayCount(), 3u);
    EXPECT_EQ(m_switch->getBasicModeCount(), 3u);
    EXPECT_EQ(m_switch->getBackgroundModeCount(), 1u);
    // The game is one object in two lists, so it must not be deleted once for each.
    EXPECT_EQ(m_switch->getBackgroundMode(0), m_switch->getBasicMode(0));
    EXPECT_EQ(m_switch->getBackgroundModeName(0), "game");
    EXPECT_EQ(m_switch->getOverlayName(1), "console");
    EXPECT_EQ(m_switch->getBasicModeName(2), "graphicnovel");
    EXPECT_EQ(m_switch->findBasicMode("menu"), m_switch->getBasicMode(1));
    EXPECT_EQ(m_switch->findBasicMode("HUD"), nullptr) << "an overlay is no full-screen mode";
    for (const char* unknown : {"Menu", "hud", "", "options"}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(m_switch->findMode(unknown), nullptr) << "names compare exactly";
    }
    // One past the last index gives null or an empty name instead of reading outside the list.
    EXPECT_EQ(m_switch->getOverlay(3), nullptr);
    EXPECT_EQ(m_switch->getOverlayName(3), "");
    EXPECT_EQ(m_switch->getBasicModeName(3), "");
    EXPECT_EQ(m_switch->getBackgroundModeName(1), "");
}

TEST_F(DuskfallModeSwitchTest, teardownDeletesTheModesInOrderAndRestoresTheDirectory)
{
    const std::filesystem::path launch = std::filesystem::current_path();
    build();
    // Drops the entries of the build, so that only the teardown is left to compare.
    m_journal.clear();
    m_switch.reset();

    // This is not the build order reversed: the game goes first and the console, built first, goes
    // last. Each name appears once, so no mode is deleted twice.
    EXPECT_EQ(ending("destroyed"), (Events{"game.destroyed", "menu.destroyed", "statistics.destroyed",
                                           "graphicnovel.destroyed", "HUD.destroyed", "console.destroyed"}))
        << "the game information never holds a deleted game";
    EXPECT_EQ(std::filesystem::current_path(), launch);
    X_ObjectID owner;
    // Both names must be free again, or the next switch in this process would meet identities that
    // are already taken.
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("Duskfall_ModeSwitch", owner));
    EXPECT_FALSE(X_ObjectIDImplementationBase::getObjectID("X_ModeSwitch", owner));
}

// Each mode's audio lives in the mode switch beside the mode; a failed build deletes every one it made exactly
// once, the failing mode's included.
TEST_F(DuskfallModeSwitchTest, aFailureBuildingAnyModeTearsDownWhatWasBuiltAndLeavesNothingBehind)
{
    // Lives on this stack frame, so the pools have to give it up before the test ends.
    FastObjectIDTimer timer;
    X_ObjectIDImplementationBase::setTimer(&timer);
    build(); // every pool, cache and registration the build uses exists from now on
    m_switch.reset();
    const std::filesystem::path launch = std::filesystem::current_path();
    const Events order = {"console", "statistics", "HUD", "game", "graphicnovel", "menu"};
    for (std::size_t failing = 0; failing < order.size(); ++failing) {
        SCOPED_TRACE(order[failing]);
        m_journal.clear();
        m_factory.failAt = order[failing];
        EXPECT_THROW(build(), TestFactoryException*);

        Events expected;
        // With "HUD" failing at index 2, this expects "console.created" and "statistics.created",
        // and two modes destroyed afterwards.
        for (std::size_t i = 0; i < failing; ++i) {
            expected.push_back(order[i] + ".created");
        }
        EXPECT_EQ(ending(".created"), expected);
        EXPECT_EQ(ending(".destroyed").size(), failing) << "every mode built before is deleted";
        EXPECT_EQ(std::filesystem::current_path(), launch);

        // The journal's and the driver log's own texts would count.
        m_factory.journalOff = true;
        RecordingLog::instance().setEnabled(false);
        // The balance of allocations still alive. The same failure is repeated and must leave the
        // number unchanged; one object too many raises it, and one deleted twice lowers it.
        const std::int64_t before = O_Memory::getNewCount() - O_Memory::getDeleteCount();
        EXPECT_THROW(build(), TestFactoryException*);
        EXPECT_EQ(O_Memory::getNewCount() - O_Memory::getDeleteCount(), before);
        RecordingLog::instance().setEnabled(true);
        m_factory.journalOff = false;
    }
    // Lets go of the local timer before it is destroyed.
    X_ObjectIDImplementationBase::setTimer(nullptr);
}

// One way to spoil the content. The fragment is what the error text must contain, and prepare
// fills an otherwise empty data folder. It is a plain function pointer, so the lambdas in the
// table cannot capture anything.
struct BrokenContent
{
    const char* name;
    const char* fragment; // of the error text
    void (*prepare)(const ScratchDir& root);
};

// A row supplies only the files needed to get as far as its fault, which also pins the order of
// loading. The settings row has no pictures, so the settings must fail before a picture is looked
// for, and the exit-picture row has no shared database, so the picture must fail before that.
constexpr BrokenContent kBrokenContent[] = {
    {"no data directory", "data", [](const ScratchDir&) {}},
    {"a broken exit loading-screen picture", "LoadingExit.tga",
     [](const ScratchDir& root) {
         std::filesystem::copy_file(DF_CONTENT_DIR "/data/globalconfig.txt", root.path() / "data/globalconfig.txt");
         std::filesystem::copy(DF_CONTENT_DIR "/data/Pictures", root.path() / "data/Pictures");
         std::filesystem::copy_file(DF_CONTENT_DIR "/data/input.txt", root.path() / "data/input.txt");
         // Overwrites the good copy made with the other pictures, so this has to come after them.
         root.write("data/Pictures/LoadingExit.tga", "not a picture");
     }},
    {"a settings record that does not parse", "globalconfig.txt",
     [](const ScratchDir& root) {
         std::filesystem::copy_file(DF_CONTENT_DIR "/data/input.txt", root.path() / "data/input.txt");
         // The layout is well formed; only the value x is not a number.
         root.write("data/globalconfig.txt", "[camera]\n{\n    FrontPlaneDistance = x\n}\n");
     }},
    {"a broken shared database", "Materials.txt",
     [](const ScratchDir& root) {
         std::filesystem::copy_file(DF_CONTENT_DIR "/data/globalconfig.txt", root.path() / "data/globalconfig.txt");
         std::filesystem::copy(DF_CONTENT_DIR "/data/Pictures", root.path() / "data/Pictures");
         std::filesystem::copy_file(DF_CONTENT_DIR "/data/input.txt", root.path() / "data/input.txt");
         // The section name has no closing bracket.
         root.write("data/SharedDB/Materials.txt", "[Default\n");
     }},
};

TEST_F(DuskfallModeSwitchTest, brokenContentFailsTheBuildNamingTheFileAndBuildsNoMode)
{
    for (const BrokenContent& row : kBrokenContent) {
        SCOPED_TRACE(row.name);
        const ScratchDir root({"data/.keep"});
        if (std::string(row.name) == "no data directory") {
            // The scratch folder is created with a data directory, so the row that is about its
            // absence has to remove it again.
            std::filesystem::remove_all(root.path() / "data");
        }
        row.prepare(root);
        // A second change of directory on top of the fixture's. It is declared after root and so
        // undone before that folder is deleted.
        const O_FileDirectoryChange in(root.path().string().c_str());
        m_journal.clear();
        try {
            build();
            ADD_FAILURE() << "the build went through";
        } catch (O_Exception* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
        EXPECT_EQ(ending(".created"), Events{});
        // A failed build has to leave the directory as it found it, although it may already have
        // moved into "data".
        EXPECT_EQ(std::filesystem::current_path(), root.path());
    }
}

// The shutdown screen's picture is decoded when the screen first shows, at quit; the build reads only its header.
TEST_F(DuskfallModeSwitchTest, anExitPictureWhosePixelsAreBrokenIsReportedWhenTheShutdownScreenShows)
{
    const ScratchDir root;
    std::filesystem::copy(DF_CONTENT_DIR "/data", root.path() / "data", std::filesystem::copy_options::recursive);
    const std::string whole = root.read("data/Pictures/LoadingExit.tga");
    // Makes sure that cutting at 1000 bytes really removes something.
    ASSERT_GT(whole.size(), 1000u);
    root.write("data/Pictures/LoadingExit.tga", whole.substr(0, 1000)); // the header, then a few pixels
    const O_FileDirectoryChange in(root.path().string().c_str());

    // Goes through with the shortened picture, since its header is intact.
    build();
    EXPECT_EQ(m_switch->getCurrentModeName(), "menu");
    try {
        m_switch->beginShutdownScreen();
        ADD_FAILURE() << "the shutdown screen showed a picture it cannot decode";
    } catch (G_ImageLoaderException* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("LoadingExit.tga"), std::string::npos)
            << e->getErrorMessage();
    }
}

TEST_F(DuskfallModeSwitchTest, aSaveGameOnTheCommandLineStartsTheGameAndAsksItToLoadThatFile)
{
    const ScratchDir folder;
    const std::string file = (folder.path() / "Chapter One.dfs").string();
    O_MemoryFile save;
    // One closed, empty chunk is enough for the file to pass as a save game when the command line
    // is checked.
    save.createChunk(1, 1); // the save header
    save.closeChunk();
    ASSERT_EQ(save.save(file.c_str()), 1);
    // Stored in static options, so it has to be in place before the build; the fixture clears it
    // afterwards.
    DuskfallCommandLine::copySaveGameFile(file.c_str());

    build();
    EXPECT_EQ(m_switch->getCurrentModeName(), "game");
    const auto created = std::find(m_journal.begin(), m_journal.end(), "game.startServices");
    // Starts one past "game.startServices" and runs to the end. The game is activated, given the
    // input and faded in before it is asked to load. Slot -1 goes with a load that names a file.
    EXPECT_EQ(Events(created + 1, m_journal.end()), (Events{"game.activate", "game.acquireInput", "game.fadeIn 0.00",
                                                            "game.slot -1", "game.file " + file, "game.operation 2"}));
}

// Only the game in play runs as fast as its frames come: the menu waits on the player, and so does a paused game.
TEST_F(DuskfallModeSwitchTest, isPlayingOnlyWhileTheGameIsTheCurrentModeAndNotPaused)
{
    build();
    ASSERT_EQ(m_switch->getCurrentModeName(), "menu");
    EXPECT_FALSE(m_switch->isPlaying());
    // Lets the first switch go completely before the second is built.
    m_switch.reset();

    const ScratchDir folder;
    const std::string file = (folder.path() / "saved.dfs").string();
    O_MemoryFile save;
    save.createChunk(1, 1);
    save.closeChunk();
    ASSERT_EQ(save.save(file.c_str()), 1);
    DuskfallCommandLine::copySaveGameFile(file.c_str());
    build();
    ASSERT_EQ(m_switch->getCurrentModeName(), "game");
    EXPECT_TRUE(m_switch->isPlaying());
    // findMode gives the general mode type, and the cast is needed to reach the test's own paused
    // field.
    auto* game = dynamic_cast<FactoryGame*>(m_switch->findMode("game"));
    ASSERT_NE(game, nullptr);
    game->paused = true;
    EXPECT_FALSE(m_switch->isPlaying());
}

TEST_F(DuskfallModeSwitchTest, aCommandLineFileThatIsNoSaveGameFailsTheBuildBeforeAnything)
{
    const ScratchDir folder({"notes.txt"});
    DuskfallCommandLine::copySaveGameFile((folder.path() / "notes.txt").string().c_str());
    try {
        build();
        ADD_FAILURE() << "the build went through";
    } catch (X_MessageCheckSyntax_ModeSwitchException_InvalidSaveGameFile* e) {
        EXPECT_NE(std::string(e->getErrorMessage()).find("Unable to load save game"), std::string::npos);
    }
    // The lock entry is the only trace, so the file is checked after the parental lock is set and
    // before the factory makes a mode.
    EXPECT_EQ(m_journal, Events{"parental lock off"}) << "no record, database or mode was made";
}

TEST_F(DuskfallModeSwitchTest, theConsoleToggleCyclesThroughFocusNoFocusAndFadingOut)
{
    build();
    X_OverlaidModeBase* console = m_switch->getOverlay(1);
    // One row for each toggle, starting from the hidden console. Focus and command line change
    // together, and the third toggle starts the fade. The fourth finds the console still fading
    // and leaves it alone; no frame runs in between, so the fade cannot end.
    const struct
    {
        int status;
        bool focus;
        const char* commandLine; // the console's last command-line switch, if this toggle made one
    } steps[] = {
        {X_OverlaidModeBase::kShownWithFocus, true, "console.command line on"},
        {X_OverlaidModeBase::kShownWithoutFocus, false, "console.command line off"},
        {X_OverlaidModeBase::kFadingOut, false, nullptr},
        {X_OverlaidModeBase::kFadingOut, false, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.status);
        m_journal.clear();
        sendToOwner("Duskfall_ModeSwitch->DFS_ConsoleModeToggle();");
        EXPECT_EQ(console->getStatus(), step.status);
        EXPECT_EQ(m_switch->getFocusOverlay() == console, step.focus);
        // Counts both kinds, so a toggle that switched the command line twice would fail here.
        EXPECT_EQ(ending("command line on").size() + ending("command line off").size(), step.commandLine ? 1u : 0u);
        if (step.commandLine) {
            EXPECT_NE(std::find(m_journal.begin(), m_journal.end(), step.commandLine), m_journal.end());
        }
    }
}

TEST_F(DuskfallModeSwitchTest, withDeveloperTheConsoleStartsShownWithoutFocusAndReceivesTheDumps)
{
    DuskfallCommandLine options;
    // Parsed before the build, because the switch decides the console's first state while it is
    // being built.
    options.ParseParam("developer", TRUE, TRUE);
    build();
    X_OverlaidModeBase* console = m_switch->getOverlay(1);
    EXPECT_EQ(console->getStatus(), X_OverlaidModeBase::kShownWithoutFocus);
    EXPECT_NE(std::find(m_journal.begin(), m_journal.end(), "console.command line off"), m_journal.end());
    X_Dump::text("dumped\n");
    // The dump reaches the console through its verbose interface, word for word and with its
    // newline.
    EXPECT_EQ(static_cast<FactoryConsole*>(console)->printed, "dumped\n");

    sendToOwner("Duskfall_ModeSwitch->DFS_ConsoleModeToggle();");
    // Shown without focus is the second step of the cycle, so the next toggle goes on to the fade
    // and does not give focus.
    EXPECT_EQ(console->getStatus(), X_OverlaidModeBase::kFadingOut) << "the first toggle fades it out";
    m_switch.reset();
    // The sink is the console, so it has to be taken out before the console is deleted.
    EXPECT_EQ(X_Dump::getSink(), nullptr);
}

TEST_F(DuskfallModeSwitchTest, theStatisticsToggleShowsWithoutFocusAndLeavesAFadingOverlayAlone)
{
    build();
    X_OverlaidModeBase* statistics = m_switch->getOverlay(2);
    // Shown from hidden, then faded, then left as it is. Unlike the console there is no step with
    // focus.
    for (int expected :
         {X_OverlaidModeBase::kShownWithoutFocus, X_OverlaidModeBase::kFadingOut, X_OverlaidModeBase::kFadingOut}) {
        sendToOwner("Duskfall_ModeSwitch->DFS_StatisticsModeToggle();");
        EXPECT_EQ(statistics->getStatus(), expected);
        EXPECT_EQ(m_switch->getFocusOverlay(), nullptr);
    }
    // Reaches the statistics mode even though its overlay is still fading out.
    m_switch->profileFrame(X_TimeUpdate());
    EXPECT_EQ(m_journal.back(), "statistics.profile display");
}

TEST_F(DuskfallModeSwitchTest, saveGameRequestsBecomeGameOperations)
{
    build();
    const ScratchDir folder;
    const std::string picture = (folder.path() / "shot.tga").string();
    // A real picture file, since the auto save is given the path of one.
    G_Image(8, 8).save(picture.c_str());
    const struct
    {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture the picture path and get it as
        // an argument; only the auto save uses it.
        void (*request)(Duskfall_ModeSwitch&, const std::string& picture);
        Events operations;
    } requests[] = {
        {"load a slot",
         [](Duskfall_ModeSwitch& s, const std::string&) { s.loadGame(3); },
         {"game.slot 3", "game.operation 2"}},
        {"load a file",
         [](Duskfall_ModeSwitch& s, const std::string&) { s.loadGameFromFile("x.dfs"); },
         {"game.slot -1", "game.file x.dfs", "game.operation 2"}},
        {"save",
         [](Duskfall_ModeSwitch& s, const std::string&) { s.saveGame(5); },
         {"game.slot 5", "game.operation 3"}},
        {"load the last saved game",
         [](Duskfall_ModeSwitch& s, const std::string&) { s.loadLastSavedGame(); },
         {"game.slot -1", "game.operation 2"}},
        {"auto save",
         [](Duskfall_ModeSwitch& s, const std::string& p) { s.autoSaveGame(p.c_str()); },
         {"game.slot 0", "game.operation 4"}},
    };
    for (const auto& row : requests) {
        SCOPED_TRACE(row.name);
        m_journal.clear();
        row.request(*m_switch, picture);
        // Compares the whole journal, so an extra call would fail as well. Operation 2 loads, 3
        // saves and 4 saves automatically, which uses slot 0. Slot -1 means that no slot was
        // chosen: a file name follows it, or the last saved game is meant.
        EXPECT_EQ(m_journal, row.operations);
    }
}

} // namespace
