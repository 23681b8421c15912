/*
 * Saves and loads the state of a level and checks that each saved entry finds its object again by
 * name. The fixture writes a test world to a file and loads it, and reload() builds the level
 * afresh from that same file, so no changed state survives into the next check. A save comes
 * either from the level itself or from writeSave(), which lays out chunks by hand from Group and
 * Entry values. The state inside hand-written entries still comes from real runtime objects
 * through their own save(), so only names, order, ids and versions are made up. The table of cases
 * pairs such a save with either a check of the loaded level or the texts its refusal must hold.
 */
#include "level/Duskfall_Level.h"

#include "tests/level/LevelTestSupport.h"

#include "runtime/X_LevelRuntimeExit.h"
#include "scripting/X_LevelRuntimeFSM.h"
#include "scripting/X_LevelRuntimeTrigger.h"
#include "scripting/X_LevelRuntimeTriggerMessage.h"

#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {
using namespace leveltest;
using M43f = M_Matrix4x3Template<float>;
using V3f = M_Vector3Template<float>;

// One entry of a hand-written group: its name chunk, then (unless null) the chunk written by state.
struct Entry
{
    std::string name;
    std::function<void(O_MemoryFile&)> state;
};

// Name chunks and state chunks lie side by side as children of the group; nothing but their order
// ties a state to its name. The last two fields let a case break the layout on purpose.
struct Group
{
    unsigned id;
    std::vector<Entry> entries;
    unsigned version = 1;
    unsigned nameID = 0; // 0: the group's own name chunk (id + 1)
};

// The level chunk with the groups in the order given, then the items' chunk.
O_MemoryFile* writeSave(O_MemoryFile& f, const std::vector<Group>& groups)
{
    // This chunk stays open while the groups and the items' chunk are written into it; the last
    // closeChunk() below ends it.
    f.createChunk(Duskfall_Level::kLevelChunk, 1);
    for (const Group& group : groups) {
        f.createChunk(group.id, group.version);
        for (const Entry& entry : group.entries) {
            f.createChunk(group.nameID ? group.nameID : group.id + 1, 1);
            f << std::os(entry.name);
            f.closeChunk();
            // Without a state the name chunk stands alone, which a case uses to end a group early.
            if (entry.state) {
                entry.state(f);
            }
        }
        f.closeChunk();
    }
    f.createChunk(RecordingLevelItems::kChunk, 1);
    f << 0;
    f.closeChunk();
    f.closeChunk();
    return &f;
}

// Only the two flags matter here, so a throwaway exit writes them and the loaded level stays
// untouched. The flags are captured by value because the function runs after this call has
// returned.
std::function<void(O_MemoryFile&)> exitState(bool enabled, bool aiActivation)
{
    return [=](O_MemoryFile& f) {
        X_LevelRuntimeExit exit(nullptr, nullptr);
        exit.setEnabled(enabled);
        exit.setAIActivationEnabled(aiActivation);
        exit.save(f);
    };
}

// The chunk a state machine writes, taken from the loaded level's machine in the given state.
std::function<void(O_MemoryFile&)> fsmState(Duskfall_Level& level, const char* name, const V3f& where)
{
    // The name must belong to a plain state machine of the loaded level, as the result is used at
    // once.
    X_LevelRuntimeFSM* fsm = level.findFSM(name);
    M43f moved = fsm->getLocalTransform();
    moved.t = where;
    // Taken before the move and put back after saving. Otherwise the machine would already stand
    // at the saved place, and a case could not tell a loaded state from a skipped one.
    const M43f kept = fsm->getLocalTransform();
    fsm->setLocalTransform(moved);
    // std::function copies what it holds; the shared pointer lets the copies use one buffer, which
    // outlives this call.
    auto bytes = std::make_shared<O_MemoryFile>();
    fsm->save(*bytes);
    fsm->setLocalTransform(kept);
    return [bytes](O_MemoryFile& f) { f.write(bytes->getData(), bytes->getSize()); };
}

// The chunk the loaded level's trigger writes once switched off; the trigger is switched on again.
std::function<void(O_MemoryFile&)> disabledTriggerState(Duskfall_Level& level)
{
    X_LevelRuntimeTrigger* trigger = level.findTrigger("Switch.TRIGGER");
    // A message whose arguments were not parsed switches the trigger off; the one given "1" below
    // switches it on.
    trigger->onEnable(X_LevelRuntimeTriggerMessage_Enable());
    auto bytes = std::make_shared<O_MemoryFile>();
    trigger->save(*bytes);
    X_LevelRuntimeTriggerMessage_Enable on;
    on.parseArguments("1");
    trigger->onEnable(on);
    return [bytes](O_MemoryFile& f) { f.write(bytes->getData(), bytes->getSize()); };
}

class DuskfallLevelStateTest : public ::testing::Test
{
protected:
    // The path is stored while it is passed on, so that reload() can load the same file.
    void SetUp() override { m_rig.load(m_path = m_rig.files.write(testWorld())); }

    void reload()
    {
        m_rig.level.reset();
        m_rig.load(m_path);
    }

    void loadState(const O_MemoryFile& written)
    {
        // A second file over the same bytes is read from its start and leaves the written one as
        // it was.
        O_MemoryFile in(written.getData(), written.getSize());
        m_rig.level.loadState(in);
        EXPECT_EQ(in.getBytesLeft(), 0u) << "the level chunk was read to its end";
    }

    Duskfall_Level& level() { return m_rig.level; }

    LevelRig m_rig;
    std::string m_path;
};

TEST_F(DuskfallLevelStateTest, aSavedLevelComesBackByName)
{
    level().bindActivator(X_ObjectID(1, 1));
    // Takes Clock from "stopped" to "Running", so the save holds a state that a fresh load does
    // not have.
    level().sendOnInitMessages();
    M43f alarmPlace = level().findFSM("Alarm")->getLocalTransform();
    alarmPlace.t = V3f(4, 5, 6);
    level().findFSM("Alarm")->setLocalTransform(alarmPlace);
    // Each exit loses a different flag, so swapped flags or swapped entries would show up below.
    level().enableExit("HallToAttic", false);
    level().enableExitAIActivation("AtticToHall", false);
    level().findTrigger("Switch.TRIGGER")->onEnable(X_LevelRuntimeTriggerMessage_Enable());
    O_MemoryFile saved;
    level().save(saved);

    reload();
    // Proves that the reload brought back the starting state; without it the checks after
    // loadState() could pass on leftovers.
    ASSERT_EQ(level().findFSM("Clock")->getCurrentState(), "stopped");
    ASSERT_TRUE(level().findTrigger("Switch.TRIGGER")->isEnabled());
    loadState(saved);
    EXPECT_EQ(level().findFSM("Clock")->getCurrentState(), "Running");
    EXPECT_EQ(level().findFSM("Alarm")->getLocalTransform().t, V3f(4, 5, 6));
    EXPECT_FALSE(level().findExit("HallToAttic")->isEnabled());
    EXPECT_TRUE(level().findExit("HallToAttic")->isAIActivationEnabled());
    EXPECT_TRUE(level().findExit("AtticToHall")->isEnabled());
    EXPECT_FALSE(level().findExit("AtticToHall")->isAIActivationEnabled());
    EXPECT_FALSE(level().findTrigger("Switch.TRIGGER")->isEnabled());
    EXPECT_EQ(m_rig.items.loaded, (std::vector<std::os>{"Medkit1"})) << "the items' state follows the exits";
}

// Each entry is named as scripts address its object: a trigger by its full name, ".TRIGGER" included, which its
// state machine does not answer to.
TEST_F(DuskfallLevelStateTest, theGroupsComeInTheirOrderEachEntryNamedAndAnEmptyOneIsWrittenToo)
{
    O_MemoryFile saved;
    level().save(saved);
    O_MemoryFile in(saved.getData(), saved.getSize());
    EXPECT_EQ(in.openChunk(Duskfall_Level::kLevelChunk), 1u);
    // A std::map runs through its keys in ascending order, and 19, 21, 23, 25 is also the order
    // the groups must have in the save.
    const std::map<unsigned, std::vector<std::string>> expected = {
        {19u, {"Alarm", "Clock"}}, {21u, {"Switch.TRIGGER"}}, {23u, {}}, {25u, {"AtticToHall", "HallToAttic"}}};
    for (const auto& [group, names] : expected) {
        SCOPED_TRACE(group);
        O_MemoryFile::Chunk chunk;
        EXPECT_EQ(in.openChunk(chunk, group), 1u);
        std::vector<std::string> written;
        for (O_MemoryFile::Chunk name = chunk.peekChunk(); name.isValid(); name = chunk.peekChunk()) {
            // A name chunk has its group's id plus one, so group 19 holds names in chunks of id
            // 20.
            EXPECT_EQ(in.openChunk(group + 1), 1u);
            std::os text;
            in >> text;
            written.emplace_back(text);
            in.skipChunk();
            // The first skip leaves the name chunk; this peek and the next skip pass over the
            // state chunk unread, so the loop stands at the next name.
            in.peekChunk();
            in.skipChunk();
        }
        EXPECT_EQ(written, names);
        chunk.skipChunk();
    }
    EXPECT_EQ(in.peekChunk().getID(), RecordingLevelItems::kChunk);
}

struct StateCase
{
    const char* name;
    // Gets the freshly loaded level, because some cases take their state chunks from its machines
    // and triggers.
    std::function<std::vector<Group>(Duskfall_Level&)> groups;
    std::function<void(Duskfall_Level&)> check; // null: the load must fail
    std::vector<std::string> errorTexts;
};

// Starts from the four groups in their proper order, all empty, and swaps in the given ones by id,
// so {{25, ...}} leaves 19, 21 and 23 empty. A group with another id is dropped, and positions
// never change.
std::vector<Group> emptyGroups(std::vector<Group> replace)
{
    std::vector<Group> groups = {{19, {}}, {21, {}}, {23, {}}, {25, {}}};
    for (const Group& group : replace) {
        for (Group& g : groups) {
            if (g.id == group.id) {
                g = group;
            }
        }
    }
    return groups;
}

std::vector<StateCase> stateCases()
{
    return {
        {"exit names in another letter case",
         [](Duskfall_Level&) {
             return emptyGroups({{25, {{"HALLTOATTIC", exitState(false, false)}}}});
         },
         [](Duskfall_Level& level) {
             EXPECT_FALSE(level.findExit("HallToAttic")->isEnabled());
             EXPECT_FALSE(level.findExit("HallToAttic")->isAIActivationEnabled());
         },
         {}},
        {"an entry whose object is gone is skipped, the others load",
         [](Duskfall_Level& level) {
             // The unknown names come first in their groups, where Alarm and AtticToHall stand in
             // a real save. Matching by position would move Alarm to (9, 9, 9), which the check
             // rules out.
             return emptyGroups(
                 {{19,
                   {{"Ghost", fsmState(level, "Alarm", {9, 9, 9})}, {"Clock", fsmState(level, "Clock", {1, 2, 3})}}},
                  {25, {{"Nowhere", exitState(false, false)}, {"AtticToHall", exitState(false, true)}}}});
         },
         [](Duskfall_Level& level) {
             EXPECT_EQ(level.findFSM("Clock")->getLocalTransform().t, V3f(1, 2, 3));
             EXPECT_NE(level.findFSM("Alarm")->getLocalTransform().t, V3f(9, 9, 9));
             EXPECT_FALSE(level.findExit("AtticToHall")->isEnabled());
             EXPECT_TRUE(level.findExit("HallToAttic")->isEnabled());
         },
         {}},
        {"state machine names match exactly",
         [](Duskfall_Level& level) {
             // The contrast to exits: "clock" is not "Clock", so the machine must not move to (1,
             // 2, 3).
             return emptyGroups({{19, {{"clock", fsmState(level, "Clock", {1, 2, 3})}}}});
         },
         [](Duskfall_Level& level) { EXPECT_NE(level.findFSM("Clock")->getLocalTransform().t, V3f(1, 2, 3)); },
         {}},
        {"a trigger under its full name",
         [](Duskfall_Level& level) {
             return emptyGroups({{21, {{"Switch.TRIGGER", disabledTriggerState(level)}}}});
         },
         [](Duskfall_Level& level) { EXPECT_FALSE(level.findTrigger("Switch.TRIGGER")->isEnabled()); },
         {}},
        {"an earlier build's trigger under its state machine's name, behind one the level lacks",
         [](Duskfall_Level& level) {
             // The first entry finds no trigger and its state must be passed over; "Switch" then
             // reaches Switch.TRIGGER, though findTrigger() does not answer to that name.
             return emptyGroups(
                 {{21, {{"Gone.TRIGGER", disabledTriggerState(level)}, {"Switch", disabledTriggerState(level)}}}});
         },
         [](Duskfall_Level& level) { EXPECT_FALSE(level.findTrigger("Switch.TRIGGER")->isEnabled()); },
         {}},
        {"trigger names match exactly",
         [](Duskfall_Level& level) {
             // All three entries carry a switched-off state, so a trigger that is still enabled
             // shows that none of them matched.
             return emptyGroups({{21,
                                  {{"switch.trigger", disabledTriggerState(level)},
                                   {"SWITCH", disabledTriggerState(level)},
                                   {"Switch.TRIGGER ", disabledTriggerState(level)}}}});
         },
         [](Duskfall_Level& level) { EXPECT_TRUE(level.findTrigger("Switch.TRIGGER")->isEnabled()); },
         {}},
        {"a name chunk that is the group's last child ends the group",
         [](Duskfall_Level&) {
             // Group 25 must still load after the unfinished group 19, which the disabled exit
             // proves.
             return emptyGroups({{19, {{"Clock", nullptr}}}, {25, {{"HallToAttic", exitState(false, true)}}}});
         },
         [](Duskfall_Level& level) { EXPECT_FALSE(level.findExit("HallToAttic")->isEnabled()); },
         {}},
        {"a foreign child of a group",
         [](Duskfall_Level&) {
             // The 7 replaces the name chunk's id, where 25 + 1 = 26, or 0x1A, is expected.
             return emptyGroups({{25, {{"HallToAttic", exitState(false, true)}}, 1, 7}});
         },
         nullptr,
         {"chunk 0x1A expected", "found 0x7"}},
        {"a group of version 2",
         [](Duskfall_Level&) {
             return emptyGroups({{21, {}, 2}});
         },
         nullptr,
         {"level state group chunk 21", "version 2"}},
        {"the groups in another order",
         [](Duskfall_Level&) {
             // Written out in full since emptyGroups() keeps the order. The load expects 19 (0x13)
             // first and meets 21 (0x15).
             return std::vector<Group>{{21, {}}, {19, {}}, {23, {}}, {25, {}}};
         },
         nullptr,
         {"chunk 0x13 expected", "found 0x15"}},
    };
}

TEST_F(DuskfallLevelStateTest, savedStateIsMatchedByNameAndChunksAreChecked)
{
    for (const StateCase& c : stateCases()) {
        SCOPED_TRACE(c.name);
        // The case before may have changed the level or left a load half done.
        reload();
        O_MemoryFile written;
        writeSave(written, c.groups(level()));
        if (c.check) {
            try {
                loadState(written);
            } catch (O_Exception* e) {
                ADD_FAILURE() << e->getErrorMessage();
                continue;
            }
            c.check(level());
            continue;
        }
        O_MemoryFile in(written.getData(), written.getSize());
        // Only an O_MemoryFileException counts as the right refusal; another type is not caught
        // here and fails the test.
        try {
            level().loadState(in);
            ADD_FAILURE() << "the state loaded";
        } catch (O_MemoryFileException* e) {
            const std::string text = e->getErrorMessage();
            for (const std::string& part : c.errorTexts) {
                EXPECT_NE(text.find(part), std::string::npos) << text << "\n lacks: " << part;
            }
        }
    }
}

} // namespace
