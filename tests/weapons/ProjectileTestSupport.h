#pragma once

// Projectile descriptions written in code: a plain bullet's attributes with any key replaced, read by the shared
// database's own reader from a scratch folder.

#include "shareddb/X_SharedDBProjectile.h"
#include "tests/support/ScratchDir.h"

#include "O_File.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace projectiletest {

// The record text: "attributes" with the changes applied, then the extra blocks and an empty level of detail.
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
    return text + "}\n" + blocks + "[LOD]\n{\n}\n";
}

// The descriptions of the records (name, text), in a container as the database holds them.
class Descriptions
{
public:
    explicit Descriptions(const std::vector<std::pair<std::string, std::string>>& records)
    {
        for (const auto& [name, text] : records) {
            m_dir.write("Projectiles/" + name + ".txt", text);
        }
        // The reader takes the folder from the working directory; the previous one comes back at once.
        const O_FileDirectoryChange change(m_dir.path().c_str());
        m_container = std::make_unique<X_SharedDBProjectileContainer>("Projectiles");
    }

    const X_SharedDBProjectileContainer* container() const { return m_container.get(); }
    const X_SharedDBProjectile* find(const char* name) const { return m_container->find(name); }

private:
    ScratchDir m_dir;
    std::unique_ptr<X_SharedDBProjectileContainer> m_container;
};

} // namespace projectiletest
