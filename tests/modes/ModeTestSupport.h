/*
 * Wraps the real mode base classes so that a test can watch them being driven. A call is noted
 * first and then, for operations such as the fades, the update and the input, passed on to the
 * base class, so the mode still behaves as its base does. A mode stays silent until record() gives
 * it a name and a journal. TestModeSwitch resolves names and indices through public pointers which
 * the test fills in; a null pointer means that there is no such mode. When modes and switch share
 * one journal, save-game calls appear in sequence with the mode calls.
 */
#pragma once

// Recording test modes and a test mode switch with the game's six mode names. Every call the mode switch makes
// on a mode lands in one journal as "<mode>.<operation>", with the fade parameter where there is one, so that
// tests can read a frame's order of calls.

#include "audio/X_AudioImplementation.h"
#include "modes/X_BasicModeBase.h"
#include "modes/X_GameModeBase.h"
#include "modes/X_ModeSwitch.h"
#include "modes/X_OverlaidModeBase.h"
#include "tests/engine/recording_driver/RecordingDriver.h"

#include "O_String.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using Journal = std::vector<std::string>;

// Two decimals keep the text stable enough to compare literally: 0.02 s into a fade of 0.05 s
// gives 0.4 and reads "0.40". The leading space separates it from the operation's name.
inline std::string withParameter(const std::string& text, float t)
{
    char buffer[32];
    // snprintf stops at the buffer's size, so a value with too many digits is cut short instead of
    // running past the end.
    std::snprintf(buffer, sizeof buffer, " %.2f", t);
    return text + buffer;
}

// Records every virtual operation of X_ModeBase and then does what the base does.
template <class Base> class Recorded : public Base
{
public:
    using Base::Base;
    using Base::clock;

    // Until this is called the journal pointer is null and note() does nothing, so a mode can be
    // used without a journal. Only the pointer is kept: the journal has to outlive later calls on
    // the mode.
    void record(const std::string& name, Journal* journal)
    {
        m_name = name;
        m_journal = journal;
    }
    void note(const std::string& event) const
    {
        if (m_journal) {
            m_journal->push_back(m_name + "." + event);
        }
    }

    // The note comes before the base call, so whatever the base sets off in turn is journalled
    // after its cause.
    void activate() override
    {
        note("activate");
        Base::activate();
    }
    void deactivate() override
    {
        note("deactivate");
        Base::deactivate();
    }
    // Answers from m_leaveAnswer without asking the base, so that a test can play a mode that
    // refuses to be left.
    bool leave() override
    {
        note("leave");
        return m_leaveAnswer;
    }
    void acquireInput() override
    {
        note("acquireInput");
        Base::acquireInput();
    }
    void releaseInput() override
    {
        note("releaseInput");
        Base::releaseInput();
    }
    float getFadeInTime() override { return m_fadeInTime; }
    float getFadeOutTime() override { return m_fadeOutTime; }
    void fadeIn(float t) override
    {
        note(withParameter("fadeIn", t));
        Base::fadeIn(t);
    }
    void fadeOut(float t) override
    {
        note(withParameter("fadeOut", t));
        Base::fadeOut(t);
    }
    void update(float frameTime) override
    {
        note("update");
        Base::update(frameTime);
    }
    // With the frame it is drawn in, as the recording driver counts them.
    void render() override
    {
        // The base is not called and nothing is drawn. The number is the count of DRV_beginScene
        // calls logged so far, so modes noted with the same number were drawn in the same frame.
        note("render in frame " + std::to_string(RecordingLog::instance().count("DRV_beginScene")));
    }

    // With updates of 0.02 s, a fade this long passes 0.00, 0.40 and 0.80 before it is cut to
    // 1.00, which gives tests values between the two ends.
    float m_fadeInTime = 0.05f;
    float m_fadeOutTime = 0.05f;
    bool m_leaveAnswer = true;

private:
    std::string m_name;
    Journal* m_journal = nullptr;
};

class TestBasicMode final : public Recorded<X_BasicModeBase>
{
public:
    using Recorded::Recorded;
    void onNextModeFade(float t) override { note(withParameter("onNextModeFade", t)); }
    // The argument goes into the text, so one string comparison checks both the call and its
    // value.
    void onActivated(bool previousWasBackgroundMode) override
    {
        note(previousWasBackgroundMode ? "onActivated background" : "onActivated");
    }
};

// Inherits no constructors, so it is created without audio or input and gets them through
// reinit().
class TestGameMode final : public Recorded<X_GameModeBase>
{
public:
    void onNextModeFade(float t) override { note(withParameter("onNextModeFade", t)); }
    void onActivated(bool previousWasBackgroundMode) override
    {
        note(previousWasBackgroundMode ? "onActivated background" : "onActivated");
    }
    void cleanup() override {}
    void levelDeinit() override {}
    void pause() override {}
    void unpause() override {}
    void loadGameState(O_MemoryFile&) override {}
    void saveGameState(O_MemoryFile&) override {}
    // Read anew at each call, so a test can switch it on and off in the middle of a run.
    bool isUpdatedInBackground() override { return m_inBackground; }

    bool m_inBackground = false;
};

class TestOverlay final : public Recorded<X_OverlaidModeBase>
{
public:
    using Recorded::Recorded;
};

// The game's answers about its modes; the operations that belong to the save games are recorded.
class TestModeSwitch final : public X_ModeSwitch
{
public:
    TestModeSwitch(X_VideoInterface* renderer, QuitHandler* quitHandler, Journal& journal)
        : X_ModeSwitch(renderer, nullptr, nullptr, quitHandler), m_journal(journal)
    {}
    // Takes the modes out while the overrides of this class still answer; once the base destructor
    // runs, virtual calls no longer reach them. The pointers must not dangle at this point.
    ~TestModeSwitch() override
    {
        forgetMode(game);
        forgetMode(menu);
        forgetMode(graphicNovel);
        for (X_OverlaidModeBase* overlay : {hud, console, statistics}) {
            removeOverlay(overlay);
        }
    }

    unsigned getBackgroundModeCount() override { return game ? 1 : 0; }
    X_GameModeBase* getBackgroundMode(unsigned index) override { return index == 0 ? game : nullptr; }
    const std::os& getBackgroundModeName(unsigned index) override { return index == 0 ? kGame : kNone; }
    // Counts the pointers that are set, from 0 to 3, while getOverlay() keeps fixed slots: index 2
    // is the statistics even when hud is null.
    unsigned getOverlayCount() override { return count<X_OverlaidModeBase>({hud, console, statistics}); }
    X_OverlaidModeBase* getOverlay(unsigned index) override
    {
        X_OverlaidModeBase* overlays[] = {hud, console, statistics};
        return index < 3 ? overlays[index] : nullptr;
    }
    const std::os& getOverlayName(unsigned index) override
    {
        return index == 0 ? kHUD : index == 1 ? kConsole : index == 2 ? kStatistics : kNone;
    }
    // The element type is spelled out because game and menu have different pointer types, from
    // which the template could not deduce a common one.
    unsigned getBasicModeCount() override { return count<X_BasicModeBase>({game, menu, graphicNovel}); }
    X_BasicModeBase* findBasicMode(const std::os& name) override
    {
        if (name == kGame) {
            return game;
        }
        return name == kMenu ? menu : name == kGraphicNovel ? graphicNovel : nullptr;
    }
    X_BasicModeBase* getBasicMode(unsigned index) override
    {
        X_BasicModeBase* modes[] = {game, menu, graphicNovel};
        return index < 3 ? modes[index] : nullptr;
    }
    const std::os& getBasicModeName(unsigned index) override
    {
        return index == 0 ? kGame : index == 1 ? kMenu : index == 2 ? kGraphicNovel : kNone;
    }
    // Tries the overlays first and then the basic modes; a name that neither group knows ends as
    // null in findBasicMode().
    X_ModeBase* findMode(const std::os& name) override
    {
        if (name == kHUD) {
            return hud;
        }
        if (name == kConsole) {
            return console;
        }
        if (name == kStatistics) {
            return statistics;
        }
        return findBasicMode(name);
    }
    // Only journalled, without a mode's name in front: slot 2 gives "loadGame 2".
    void loadGame(int slot) override { m_journal.push_back("loadGame " + std::to_string(slot)); }
    void loadGameFromFile(const std::os& fileName) override
    {
        m_journal.push_back("loadGameFromFile " + std::string(fileName.c_str()));
    }
    void saveGame(int slot) override { m_journal.push_back("saveGame " + std::to_string(slot)); }
    void autoSaveGame(const std::os& imageFileName) override
    {
        m_journal.push_back("autoSaveGame " + std::string(imageFileName.c_str()));
    }
    void loadLastSavedGame() override { m_journal.push_back("loadLastSavedGame"); }
    // Valid is whatever the test has put into validSaveFiles; no file is opened.
    bool isValidSaveGameFile(const std::os& fileName) override
    {
        return validSaveFiles.count(std::string(fileName.c_str())) != 0;
    }
    std::vector<int> getSaveSlots() override { return {0, 1, 2, 3}; }

    TestGameMode* game = nullptr;
    TestBasicMode* menu = nullptr;
    TestBasicMode* graphicNovel = nullptr;
    TestOverlay* hud = nullptr;
    TestOverlay* console = nullptr;
    TestOverlay* statistics = nullptr;
    std::set<std::string> validSaveFiles;

    // The name getters return references, so the names need static storage to stay valid after the
    // call. kNone gives an index out of range something to refer to.
    static inline const std::os kGame = "game";
    static inline const std::os kMenu = "menu";
    static inline const std::os kGraphicNovel = "graphicnovel";
    static inline const std::os kHUD = "HUD";
    static inline const std::os kConsole = "console";
    static inline const std::os kStatistics = "statistics";
    static inline const std::os kNone;

private:
    template <class T> static unsigned count(std::initializer_list<T*> modes)
    {
        unsigned n = 0;
        for (T* mode : modes) {
            n += mode ? 1 : 0;
        }
        return n;
    }

    Journal& m_journal;
};
