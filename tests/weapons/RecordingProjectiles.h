#pragma once

// A projectile service that keeps the requests it receives, for the objects that fire: it checks lines against
// the descriptions it is given with the real service's check, and makes nothing.

#include "projectiles/X_ProjectileImplementation.h"
#include "weapons/X_ProjectileInterface.h"
#include "weapons/X_ProjectileMessage.h"

#include "shareddb/X_SharedDBProjectile.h"

#include <string>
#include <vector>

class RecordingProjectiles final : public X_ProjectileInterface
{
public:
    struct CreateRequest
    {
        std::string projectileName;
        int count = 0;
        int owner = 0;
        X_LevelRuntimeRoom* room = nullptr;
        V3 validPosition;
        V3 startPosition;
        M3 aim;
        bool sniperMode = false;
        // The part of its frame after the moment the line was sent.
        float lag = 0.0f;
    };

    explicit RecordingProjectiles(const X_SharedDBProjectileContainer* descriptions) : m_descriptions(descriptions) {}

    void update(const X_TimeUpdate&) override {}
    void setUp(const V3&, int, int, X_LevelRuntimeRoomContainer*) override {}
    void freePools() override {}
    void trimPools() override {}
    // The level's requests go with its rooms.
    void clearLevel() override { m_requests.clear(); }
    void setDebrisMaximumSteepness(float) override {}
    void dump() override {}
    void load(O_MemoryFile&, X_LevelRuntimeRoomContainer*) override {}
    void save(O_MemoryFile&) override {}
    int checkCreateProjectile(const X_ProjectileMessage_CreateProjectile& message) const override
    {
        return X_ProjectileImplementation::checkCreateProjectile(m_descriptions, message);
    }
    void createProjectile(const X_ProjectileMessage_CreateProjectile& message, int owner, X_LevelRuntimeRoom* room,
                          const V3& validPosition, const V3& startPosition, const M3& aim, bool sniperMode) override
    {
        m_requests.push_back({message.getProjectileName(), message.getCount(), owner, room, validPosition,
                              startPosition, aim, sniperMode, message.getTimeUpdate().getDelta()});
    }
    void createOwnerlessProjectile(const X_ProjectileMessage_CreateProjectile& message, X_LevelRuntimeRoom* room,
                                   const V3& validPosition, const V3& startPosition, const M3& aim) override
    {
        createProjectile(message, kNoOwner, room, validPosition, startPosition, aim, false);
    }

    const std::vector<CreateRequest>& getCreateRequests() const { return m_requests; }

private:
    const X_SharedDBProjectileContainer* m_descriptions;
    std::vector<CreateRequest> m_requests;
};
