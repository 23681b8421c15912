#pragma once

// Projectile descriptions written in code: a plain bullet's attributes with any key replaced, read by the shared
// database's own reader from a scratch folder.

#include "shareddb/X_SharedDBProjectile.h"
#include "tests/support/ScratchDir.h"
#include "tools/kfwriter/KFWriter.h"

#include "O_File.h"
#include "O_MemoryFile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace projectiletest {

// One animation of a record's set: the file of the record's folder it plays and the body of its "properties"
// block, where its frame-bound messages go.
struct AnimationEntry
{
    AnimationEntry() = default;
    AnimationEntry(const char* file) : file(file) {} // NOLINT: a bare file name is the common case
    AnimationEntry(std::string file, std::string properties) : file(std::move(file)), properties(std::move(properties))
    {}
    std::string file;
    std::string properties;
};
using Animations = std::map<int, AnimationEntry>;

// A frame-bound message line for a "properties" block.
inline std::string frameMessage(int frame, const std::string& line)
{
    return "[message]\n{\nFrame = " + std::to_string(frame) + "\nString = " + line + "\n}\n";
}

// The animations a record's flags need, as the set-up checks them: flight always, bounce for a delayed explosion,
// explosion for either explosive, rest for a delayed explosion or debris; each the short "hold.kf" of the folder.
inline Animations requiredAnimations(const std::map<std::string, std::string>& keys)
{
    const auto on = [&keys](const char* key) {
        const auto at = keys.find(key);
        return at != keys.end() && at->second == "1";
    };
    Animations animations = {{0, "hold.kf"}};
    if (on("DelayedExplosion")) {
        animations[1] = "hold.kf";
    }
    if (on("DelayedExplosion") || on("CollisionExplosion")) {
        animations[2] = "hold.kf";
    }
    if (on("DelayedExplosion") || on("Debris")) {
        animations[3] = "hold.kf";
    }
    return animations;
}

// An animation set naming a file of the record's folder per animation index.
inline std::string animationSet(const Animations& animations)
{
    std::string text = "[AnimationSet]\n{\n";
    for (const auto& [index, entry] : animations) {
        text += "[animation]\n{\nindex = " + std::to_string(index) + "\nFilename = " + entry.file +
                "\n}\n[properties]\n{\n" + entry.properties + "}\n";
    }
    return text + "}\n";
}

// The record text: "attributes" with the changes applied, then the extra blocks, the animation set (by default
// the animations the flags need, else the ones given) and one level of detail, the mesh Descriptions writes
// beside the record.
inline std::string record(const std::map<std::string, std::string>& changes = {}, const std::string& blocks = "",
                          const Animations* animations = nullptr)
{
    std::map<std::string, std::string> keys = {
        {"Speed", "10"},
        {"Damage", "25"},
        {"RicochetMaximumAngle", "15"},
        {"RicochetSpeedMultiplier", "0.5"},
        {"RicochetMinimumSpeed", "50"},
        {"RicochetUntilOnGround", "0"},
        {"VisibilityMaximumSpeed", "400"},
        {"Debris", "0"},
        {"Direction", "(0, 0, 1)"},
        {"Accuracy", "0"},
        {"SpeedRandom", "0"},
        {"CollisionExplosion", "0"},
        {"DelayedExplosion", "0"},
        {"ExplosionDelay", "0"},
        {"RandomizeDirection", "0"},
        {"RandomizeRotation", "0"},
        {"GravityMultiplier", "1"},
        {"SmallProjectile", "1"},
        {"UseLookAt", "1"},
        {"DamagesCharacter", "1"},
        {"ItemsToCache", "2"},
        {"MeshesToCache", "1"},
        {"DeathCause", "1"},
        {"AdultContent", "0"},
        {"BloodProjectile", "0"},
    };
    for (const auto& [key, value] : changes) {
        keys[key] = value;
    }
    std::string text = "[attributes]\n{\n";
    for (const auto& [key, value] : keys) {
        text += key + " = " + value + "\n";
    }
    text += "}\n" + blocks + animationSet(animations ? *animations : requiredAnimations(keys));
    return text + "[LOD]\n{\n[geometry]\n{\nexportdata = mesh.kf\n}\n}\n";
}

// The descriptions of the records (name, text), in a container as the database holds them.
class Descriptions
{
public:
    explicit Descriptions(const std::vector<std::pair<std::string, std::string>>& records)
    {
        for (const auto& [name, text] : records) {
            m_dir.write("Projectiles/" + name + ".txt", text);
            O_MemoryFile mesh;
            kfwriter::writeMesh(mesh, kfwriter::makeNodeMesh("Shot", ""));
            save("Projectiles/" + name + "/mesh.kf", mesh);
            O_MemoryFile turn;
            kfwriter::writeKeyframe(turn, kfwriter::makeTurnKeyframe("Shot", kTurnFramesPerSecond, kTurnFrames, 1.0f));
            save("Projectiles/" + name + "/turn.kf", turn);
            O_MemoryFile hold;
            kfwriter::writeKeyframe(hold, kfwriter::makeTurnKeyframe("Shot", kTurnFramesPerSecond, kHoldFrames, 0.0f));
            save("Projectiles/" + name + "/hold.kf", hold);
            O_MemoryFile tick;
            kfwriter::writeKeyframe(tick, kfwriter::makeTurnKeyframe("Shot", kTurnFramesPerSecond, 1, 0.0f));
            save("Projectiles/" + name + "/tick.kf", tick);
        }
        // The reader takes the folder from the working directory; the previous one comes back at once.
        const O_FileDirectoryChange change(m_dir.path().c_str());
        m_container = std::make_unique<X_SharedDBProjectileContainer>("Projectiles");
    }

    const X_SharedDBProjectileContainer* container() const { return m_container.get(); }
    const X_SharedDBProjectile* find(const char* name) const { return m_container->find(name); }

    // Beside every record's mesh lie "turn.kf", a turn of the mesh's node, "hold.kf", a still clip just long
    // enough to pass the set-up's checks, and "tick.kf", one frame, too short; an animation set may name them.
    static constexpr int kTurnFramesPerSecond = 10;
    static constexpr unsigned kTurnFrames = 21;
    static constexpr unsigned kHoldFrames = 2;

private:
    void save(const std::string& relative, O_MemoryFile& file) const
    {
        const std::string path = m_dir.write(relative, "").string();
        EXPECT_EQ(file.save(path.c_str()), 1) << path;
    }

    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBProjectileContainer> m_container;
};

} // namespace projectiletest
