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

// The record text: "attributes" with the changes applied, then the extra blocks and one level of detail, the mesh
// Descriptions writes beside the record.
inline std::string record(const std::map<std::string, std::string>& changes = {}, const std::string& blocks = "")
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
    return text + "}\n" + blocks + "[LOD]\n{\n[geometry]\n{\nexportdata = mesh.kf\n}\n}\n";
}

// An animation set whose animation index is the turn every record's folder holds.
inline std::string turnAnimation(int index)
{
    return "[AnimationSet]\n{\n[animation]\n{\nindex = " + std::to_string(index) +
           "\nFilename = turn.kf\n}\n[properties]\n{\n}\n}\n";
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
        }
        // The reader takes the folder from the working directory; the previous one comes back at once.
        const O_FileDirectoryChange change(m_dir.path().c_str());
        m_container = std::make_unique<X_SharedDBProjectileContainer>("Projectiles");
    }

    const X_SharedDBProjectileContainer* container() const { return m_container.get(); }
    const X_SharedDBProjectile* find(const char* name) const { return m_container->find(name); }

    // Beside every record's mesh lies "turn.kf", a turn of the mesh's node that an animation set may name.
    static constexpr int kTurnFramesPerSecond = 10;
    static constexpr unsigned kTurnFrames = 21;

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
