// Writes the seeds of the game-state fuzzer: game-mode chunks the game itself writes on the sample content, from
// the docks as started, after a minute of changed speeds, fog, view and difficulty, with the Watchman ordered to
// walk to the player and on its way, the same read back and written again, paused, and from the training room.

#include "tests/gamemode/SampleGame.h"

#include "gamemode/X_DifficultyLevelContainer.h"
#include "messages/X_Message.h"
#include "messages/X_MessageQueue.h"
#include "modes/LoadingScreen.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
bool write(const std::vector<unsigned char>& bytes, const std::string& path)
{
    O_MemoryFile file(bytes.data(), static_cast<unsigned>(bytes.size()));
    return file.save(path.c_str()) == 1;
}

void send(const char* line, const X_ObjectID& sender)
{
    const X_MessagePointer message(X_Message::parseText((std::string("Duskfall_GameMode->") + line + ";").c_str()));
    X_MessageQueue::send(message.get(), sender);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_game_state_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    try {
        SampleGame sample("Docks");
        Duskfall_GameMode& game = sample.game();
        bool written = write(sample.save(), folder + "/docks-started.sav");

        const X_ObjectID sender;
        send("GM_ChangeGameSpeed( 0.5, 2 )", sender);
        send("GM_ChangeControlledGameSpeed( 0.25, 1 )", sender);
        send("GM_ChangeFog( 0xff8000, 10, 50, 2 )", sender);
        send("GM_EnableWideScreen( 1, 2 )", sender);
        send("GM_EnableBulletTimeBlock( 1 )", sender);
        game.getDifficultyLevels()->setCurrentLevelId(2);
        for (int i = 0; i < 60; ++i) {
            game.update(1.0f / 60.0f);
        }
        const std::vector<unsigned char> ran = sample.save();
        written = written && write(ran, folder + "/docks-ran.sav");

        const X_MessagePointer order(X_Message::parseText("Watchman->C_GoToPlayer( 1 );"));
        X_MessageQueue::send(order.get(), sender);
        for (int i = 0; i < 30; ++i) {
            game.update(1.0f / 60.0f);
        }
        written = written && write(sample.save(), folder + "/docks-chasing.sav");

        O_MemoryFile in(ran.data(), static_cast<unsigned>(ran.size()));
        game.loadGameState(in);
        endLoadingScreen();
        written = written && write(sample.save(), folder + "/docks-reloaded.sav");

        game.pause();
        written = written && write(sample.save(), folder + "/docks-paused.sav");
        game.resume();

        game.levelInit("Tutorial", false, false);
        written = written && write(sample.save(), folder + "/tutorial-started.sav");
        if (!written) {
            std::fprintf(stderr, "write_game_state_seeds: cannot write into %s\n", folder.c_str());
            return 1;
        }
    } catch (O_Exception* e) {
        std::fprintf(stderr, "write_game_state_seeds: %s\n", e->getErrorMessage());
        return 1;
    }
    return 0;
}
