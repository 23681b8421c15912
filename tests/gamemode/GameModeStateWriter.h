#pragma once

// Writes a game-mode chunk of a save game field by field, as the file format lists them, for any version from 1
// on: the tests' own account of the format, independent of the game's writer. The nested states are written by
// their owners' writers (the level's) or as the empty chunks the stand-in objects write.

#include "effects/X_DecalImplementation.h"
#include "gamemode/Duskfall_FogRamp.h"
#include "gamemode/Duskfall_GameMode.h"
#include "messages/X_TimeUpdate.h"
#include "projectiles/X_ProjectileImplementation.h"

#include "O_MemoryFile.h"
#include "O_String.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

struct GameModeStateRecord
{
    std::string levelName;
    int step = 0;
    int adjustment = 0;
    int deaths = 0;
    float health = 0.0f;
    float time = 0.0f;
};

struct GameModeStateFields
{
    std::string levelName;
    bool inputUnbound = true;
    std::vector<std::string> characters; // each written with three empty saves
    // Written as they stand behind those: entries (name chunk and three saves) cut from a real save, such as the
    // player's, which every save a game writes holds.
    std::vector<unsigned char> characterEntries;
    unsigned charactersVersion = 1;
    unsigned characterNameVersion = 1;
    X_TimeUpdate clock;
    float gameSpeed = 1.0f;
    float fadeParameter = 0.0f;
    std::array<float, 4> fieldOfViewRamp{1.0f, 0.0f, 0.0f, 0.0f};      // target, fade, remaining, start
    std::array<float, 5> wideScreenRamp{0.0f, 0.0f, 1.0f, 1.0f, 1.0f}; // fade, remaining, target, current, start
    std::array<float, 4> gameSpeedRamp{1.0f, 0.0f, -1.0f, 0.0f};       // speed, time, remaining, start
    std::array<float, 4> globalSpeedRamp{1.0f, 0.0f, -1.0f, 0.0f};
    float cameraFieldOfView = 1.0f;
    int step = 0;
    int savesLeft = 0;
    int zoomState = 0;
    float zoomFactor = 1.0f;
    int difficultyLevel = 1;
    std::optional<int> recordCount; // else the number of records
    std::vector<GameModeStateRecord> records;
    float bulletTimeMeter = 0.0f;
    bool bulletTime = false;
    std::array<float, 4> controlledSpeedRamp{1.0f, 0.0f, -1.0f, 0.0f};
    Duskfall_FogRamp fog;
    float lastBeepTime = 0.0f;
    float heartbeatTimer = 0.0f;
    int shootDodgeKeyState = 0;
    int bulletTimeUses = 0;
    int shootDodges = 0;
    bool bulletTimeBlocked = false;
};

inline void writeEmptyChunk(O_MemoryFile& file)
{
    file.createChunk(0, 1);
    file.closeChunk();
}

// The game's level, projectiles and player camera write their own states (an unloaded level writes its empty groups).
// The header says headerVersion; the fields are those of fieldsVersion when given (a chunk that lacks what its version
// promises). ownFloats, when given, gets the byte of every float of the game mode's own values (its ramps, the fog's
// and the records' included), none of the nested states' written by their owners; ownFlags the same for its flags.
inline void writeGameModeState(O_MemoryFile& file, const GameModeStateFields& f, unsigned headerVersion,
                               Duskfall_GameMode& game, unsigned fieldsVersion = 0,
                               std::vector<unsigned>* ownFloats = nullptr, std::vector<unsigned>* ownFlags = nullptr)
{
    const unsigned version = fieldsVersion ? fieldsVersion : headerVersion;
    const auto floats = [&file](const auto& values) {
        for (float value : values) {
            file << value;
        }
    };
    file.createChunk(0x10, headerVersion);
    file << std::os(f.levelName.c_str());
    file.logFlagsTo(ownFlags);
    file << f.inputUnbound;
    file.logFlagsTo(nullptr);
    file.createChunk(0x11, f.charactersVersion);
    for (const std::string& name : f.characters) {
        file.createChunk(0x12, f.characterNameVersion);
        file << std::os(name.c_str());
        file.closeChunk();
        writeEmptyChunk(file);
        writeEmptyChunk(file);
        writeEmptyChunk(file);
    }
    if (!f.characterEntries.empty()) {
        file.write(f.characterEntries.data(), static_cast<unsigned>(f.characterEntries.size()));
    }
    file.closeChunk();
    game.getLevel().save(file);
    game.getProjectiles()->save(file);
    game.getDecals()->save(file);
    file.createChunk(0, 1); // audio: no floating sound
    file << 0;
    file.closeChunk();
    game.getPlayerCamera().save(file);
    f.clock.save(file);
    file.logFloatsTo(ownFloats);
    file.logFlagsTo(ownFlags);
    file << f.gameSpeed << f.fadeParameter;
    floats(f.fieldOfViewRamp);
    floats(f.wideScreenRamp);
    floats(f.gameSpeedRamp);
    floats(f.globalSpeedRamp);
    file << f.cameraFieldOfView;
    if (version >= 2) {
        file << f.step;
        file.createChunk(0, 1); // the sound receiver: no sounds
        file << 0;
        file.closeChunk();
        file.createChunk(0, 1); // the music receiver: no music
        file << std::os("");
        file.closeChunk();
    }
    if (version >= 3) {
        file << f.savesLeft;
    }
    if (version >= 4) {
        file << f.zoomState << f.zoomFactor;
    }
    if (version >= 5) {
        file << f.difficultyLevel << f.recordCount.value_or(static_cast<int>(f.records.size()));
        for (const GameModeStateRecord& r : f.records) {
            file.createChunk(0, 1);
            file << std::os(r.levelName.c_str()) << r.step << r.adjustment << r.deaths << r.health << r.time;
            file.closeChunk();
        }
    }
    if (version >= 6) {
        file << f.bulletTimeMeter << f.bulletTime;
    }
    if (version >= 7) {
        floats(f.controlledSpeedRamp);
    }
    if (version >= 8) {
        f.fog.write(file);
    }
    if (version >= 9) {
        file << f.lastBeepTime;
    }
    if (version >= 10) {
        file << f.heartbeatTimer;
    }
    if (version >= 11) {
        file << f.shootDodgeKeyState;
    }
    if (version >= 12) {
        file << f.bulletTimeUses << f.shootDodges;
    }
    if (version >= 13) {
        file << f.bulletTimeBlocked;
    }
    file.logFloatsTo(nullptr);
    file.logFlagsTo(nullptr);
    file.closeChunk();
}
