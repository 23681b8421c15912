// The duskfall program started headless with a save of the docks, an enemy in the warehouse ordered through the
// developer console to walk to the player: where it is, read from the game's own dump at listed frames; a save
// taken on the way and the program started again with it; the picture at the walk's end.

#include "tests/program/ProgramRunningDocks.h"

#include "M_Vector3Template.h"

#include <cmath>
#include <optional>

namespace {

using OrderV3 = M_Vector3Template<float>;

// Where one character stands in one of the game's dumps: its room and its position in that room's axes.
struct DumpedPlace
{
    std::string room;
    OrderV3 position;
};

// The place the game's dump (GM_Dump) gives the named enemy, or the player for "Player", in each dump among the
// console's lines, in order.
std::vector<DumpedPlace> dumpedPlaces(const std::string& lines, const std::string& who)
{
    const std::string heading = who == "Player" ? R"(Player:\n=======\n)" : R"(  Name: )" + who + R"(\n)";
    const std::regex place(heading + R"(  Class ID:[^\n]*\n  Position: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)\n)"
                                     R"(  Room name \[index\]: ([A-Za-z]+) )");
    std::vector<DumpedPlace> found;
    for (auto it = std::sregex_iterator(lines.begin(), lines.end(), place); it != std::sregex_iterator(); ++it) {
        found.push_back({(*it)[4], OrderV3(std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3]))});
    }
    return found;
}

// A place of the docks in the quay's axes, which are the level's: the warehouse's are turned a quarter about the
// vertical and start at (20, 0, 0), so that its floor runs from the quay's east wall.
OrderV3 inQuayAxes(const DumpedPlace& place)
{
    if (place.room == "Warehouse") {
        const OrderV3& p = place.position;
        return OrderV3(20.0f + p.z, p.y, -p.x);
    }
    return place.position;
}

float flatDistance(const OrderV3& a, const OrderV3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The save of the slot the running program wrote below the documents folder it was given, if any.
std::optional<std::filesystem::path> findQuickSave(const std::filesystem::path& documents,
                                                   const char* file = "savegame001.dfs")
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents)) {
        if (entry.path().filename() == file) {
            return entry.path();
        }
    }
    return std::nullopt;
}

class ProgramEnemyOrderTest : public ProgramRunningDocksTest
{
protected:
    // The console shown with its input from frame 20 (the developer's start shows it without: F12 fades that out,
    // and once it has gone F12 shows it with the input); answers the first frame free for typing.
    static int openConsole(std::string& events)
    {
        for (const int at : {20, 40}) {
            events += std::to_string(at) + ":press:0x7B;" + std::to_string(at + 1) + ":release:0x7B;";
        }
        return 45;
    }
    // The game's dump typed at each listed frame, then the console's lines written out; answers the last frame.
    static int dumpsAt(std::string& events, int frame, const std::vector<int>& listed)
    {
        for (const int at : listed) {
            frame = typeStatement(events, std::max(frame, at), "Duskfall_GameMode->GM_Dump();");
        }
        return typeStatement(events, frame + 2, consoleDumpStatement());
    }

    const ScratchDir m_documents;
};

// The watchman stands in the warehouse. Ordered to the player, who waits on the quay, it leaves its post, and a save
// is taken while it walks. The program started again with that save puts it back where it was, order and all; at
// the listed frames it comes nearer, out through the exit onto the quay, until it stands beside the player: the
// picture of that frame draws it on top of what the same frame draws with the watchman sent back into the warehouse.
TEST_F(ProgramEnemyOrderTest, theWatchmanOrderedToThePlayerWalksOutOfTheWarehouseToItAcrossASave)
{
    std::string saveFile;
    ASSERT_NO_FATAL_FAILURE(writeDocksQuickSave(saveFile));
    const std::vector<std::string> environment = {"DUSKFALL_FRAME_SECONDS=0.02",
                                                  "XDG_DOCUMENTS_DIR=" + m_documents.path().string()};

    // The order, a dump on the way and a save of slot 1 straight after it.
    std::string events;
    int frame = openConsole(events);
    frame = typeStatement(events, frame, "Duskfall_GameMode->GM_Dump();");
    // The walk is what this follows, not the fight: the Watchman idles first, as it did before it was armed.
    frame = typeStatement(events, frame, "Watchman->C_SetStateMachine( Idle );");
    frame = typeStatement(events, frame, "Watchman->C_GoToPlayer( 1 );");
    frame = typeStatement(events, 130, "Duskfall_GameMode->GM_Dump();");
    frame = typeStatement(events, frame, "X_ModeSwitch->S_SaveGame( 1 );");
    // A second save once it has crossed onto the quay.
    frame = typeStatement(events, 470, "X_ModeSwitch->S_SaveGame( 2 );");
    frame = dumpsAt(events, frame + 5, {});
    play(saveFile, events, frame + 5, environment);
    const std::string ordered = consoleLines();
    const std::vector<DumpedPlace> watchman = dumpedPlaces(ordered, "Watchman");
    ASSERT_EQ(watchman.size(), 2u) << ordered;
    EXPECT_EQ(watchman[0].room, "Warehouse") << "where it keeps watch";
    EXPECT_NEAR(inQuayAxes(watchman[0]).x, 30.0f, 0.5f) << "the warehouse's axes as the test reads them";
    EXPECT_NEAR(inQuayAxes(watchman[0]).z, 15.0f, 0.5f);
    EXPECT_EQ(watchman[1].room, "Warehouse");
    EXPECT_GT(flatDistance(watchman[1].position, watchman[0].position), 1.0f) << "it left its post\n" << ordered;
    EXPECT_EQ(ordered.find("C_GoToPlayer( 1 );\nError"), std::string::npos) << ordered;
    const std::optional<std::filesystem::path> midWalk = findQuickSave(m_documents.path());
    ASSERT_TRUE(midWalk) << "the save of slot 1 was written\n" << ordered;
    const std::filesystem::path kept = m_saves.path() / "midwalk.dfs";
    std::filesystem::copy_file(*midWalk, kept, std::filesystem::copy_options::overwrite_existing);
    const std::optional<std::filesystem::path> onTheQuay = findQuickSave(m_documents.path(), "savegame002.dfs");
    ASSERT_TRUE(onTheQuay) << "the save of slot 2 was written\n" << ordered;
    const std::filesystem::path crossed = m_saves.path() / "crossed.dfs";
    std::filesystem::copy_file(*onTheQuay, crossed, std::filesystem::copy_options::overwrite_existing);

    // Started from the save taken after the crossing, it walks on across the quay: a freshly started program has
    // to take up the stride it was saved in.
    std::string resumed;
    frame = openConsole(resumed);
    frame = dumpsAt(resumed, frame, {frame, 250});
    play(crossed.string(), resumed, frame + 5, environment);
    const std::string fromTheQuay = consoleLines();
    const std::vector<DumpedPlace> walked = dumpedPlaces(fromTheQuay, "Watchman");
    const std::vector<DumpedPlace> waiting = dumpedPlaces(fromTheQuay, "Player");
    ASSERT_EQ(walked.size(), 2u) << fromTheQuay;
    ASSERT_EQ(waiting.size(), 2u) << fromTheQuay;
    EXPECT_EQ(walked[0].room, "Quay") << fromTheQuay;
    EXPECT_EQ(walked[1].room, "Quay");
    EXPECT_GT(flatDistance(walked[1].position, walked[0].position), 1.0f) << "it moves on\n" << fromTheQuay;
    EXPECT_LT(flatDistance(walked[1].position, waiting[1].position),
              flatDistance(walked[0].position, waiting[0].position) - 1.0f)
        << "toward the player\n" << fromTheQuay;

    // The program again, from the save taken on the way: the walk goes on from where it was to beside the player.
    const int end = 600;
    std::string again;
    frame = openConsole(again);
    frame = typeStatement(again, frame, "Watchman->C_Dump();");
    frame = dumpsAt(again, frame, {frame, 300, 450, end - 20});
    const std::string output =
        play(kept.string(), again, std::max(frame, end) + 5,
             {environment[0], environment[1], "DUSKFALL_SCREENSHOT_FRAMES=" + std::to_string(end)});
    const std::string loaded = consoleLines();
    const std::vector<DumpedPlace> after = dumpedPlaces(loaded, "Watchman");
    const std::vector<DumpedPlace> player = dumpedPlaces(loaded, "Player");
    ASSERT_EQ(after.size(), 4u) << loaded;
    ASSERT_EQ(player.size(), 4u) << loaded;
    EXPECT_EQ(after[0].room, "Warehouse");
    // The first dump comes a second after the load, the console taking that long to open: a second's walk on from
    // where the save found it, not from its post.
    EXPECT_LT(flatDistance(after[0].position, watchman[1].position), 5.0f) << "on from where the save found it";
    EXPECT_GT(flatDistance(after[0].position, watchman[0].position),
              flatDistance(watchman[1].position, watchman[0].position))
        << loaded;
    EXPECT_NE(loaded.find("GoToPlayer (current)"), std::string::npos) << "the order came back\n" << loaded;
    float last = flatDistance(inQuayAxes(after[0]), inQuayAxes(player[0]));
    for (std::size_t i = 1; i < after.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(player[i].room, "Quay") << "the player waits where it came in";
        const float distance = flatDistance(inQuayAxes(after[i]), inQuayAxes(player[i]));
        EXPECT_LT(distance, last - 0.5f) << loaded;
        last = distance;
    }
    EXPECT_EQ(after[2].room, "Quay") << "out through the exit\n" << loaded;
    EXPECT_EQ(after[3].room, "Quay");
    EXPECT_LT(last, 3.0f) << "beside the player\n" << loaded;

    // The same frame from the same save, the watchman sent back into the warehouse just before it.
    const std::vector<ProgramShot> withWatchman = shots(output);
    ASSERT_EQ(withWatchman.size(), 1u) << output;
    const G_Image beside(withWatchman[0].file.c_str());
    std::filesystem::remove(withWatchman[0].file);
    std::string away;
    openConsole(away);
    typeStatement(away, end - 10, "Watchman->C_Teleport( Aisle );");
    const std::vector<ProgramShot> without = shots(play(kept.string(), away, end + 5,
                                                        {environment[0], environment[1],
                                                         "DUSKFALL_SCREENSHOT_FRAMES=" + std::to_string(end)}));
    ASSERT_EQ(without.size(), 1u);
    EXPECT_GT(withWatchman[0].polygons, without[0].polygons + 50) << "its body drawn beside the player";
    const G_Image alone(without[0].file.c_str());
    std::filesystem::remove(without[0].file);
    int changed = 0;
    for (int y = 0; y < beside.getHeight(); ++y) {
        for (int x = 0; x < beside.getWidth(); ++x) {
            const unsigned char* a = beside.getPixel(x, y);
            const unsigned char* b = alone.getPixel(x, y);
            changed += std::abs(int(a[0]) - int(b[0])) + std::abs(int(a[1]) - int(b[1])) +
                               std::abs(int(a[2]) - int(b[2])) >
                           48
                       ? 1
                       : 0;
        }
    }
    EXPECT_GT(changed, 200) << "pixels of its body in the picture";
}

} // namespace
