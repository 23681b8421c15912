// One world frame of 1/60 s of the projectile service with 200 live projectiles in the sample docks: half the
// sample bullets, half its pellets, fired from the middle of the quay in a fan of directions, so that some fly on
// and some meet walls, the floor or the water within the frame. The service is filled afresh, untimed, before each
// frame. The time per frame is the figure to note.

#include "projectiles/X_ProjectileImplementation.h"

#include "effects/X_DecalImplementation.h"
#include "messages/X_TimeUpdate.h"
#include "runtime/X_LevelRuntimeObjectBase.h"
#include "runtime/X_LevelRuntimeRoom.h"
#include "tests/level/SampleLevelRunner.h"
#include "weapons/X_ProjectileMessage.h"

#include "O_Exception.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kLiveProjectiles = 200;

void projectileFrameInTheDocks(benchmark::State& state)
{
    using V3 = M_Vector3Template<float>;
    using M3 = M_Matrix3Template<float>;
    try {
        leveltest::SampleLevelRunner runner(DF_CONTENT_DIR, "Docks");
        X_LevelRuntimeRoomContainer* rooms = runner.level().getRoomContainer();
        X_LevelRuntimeRoom* quay = rooms->findRoomByName("Quay");
        X_DecalImplementation decals(runner.sharedDB()->getDecals(), nullptr, nullptr, false);
        X_ProjectileImplementation service(runner.sharedDB()->getProjectiles(), nullptr, nullptr, nullptr, nullptr,
                                           &decals);
        service.setUp(V3(0.0f, -9.81f, 0.0f), 50, 10, rooms);
        X_ProjectileMessage_CreateProjectile bullet;
        bullet.parseArguments("PistolBullet, 1");
        X_ProjectileMessage_CreateProjectile pellet;
        pellet.parseArguments("ShotgunPellet, 1");
        const V3 from(12.0f, 2.0f, 10.0f);
        int frame = 1;
        float time = 0.0f;
        for (auto _ : state) {
            state.PauseTiming();
            service.clearLevel();
            for (int i = 0; i < kLiveProjectiles; ++i) {
                // A fan about the up axis, a little up and down.
                const float yaw = 6.2831853f * static_cast<float>(i) / kLiveProjectiles;
                const float pitch = 0.2f * std::sin(static_cast<float>(i));
                V3 along(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
                V3 side = V3(0.0f, 1.0f, 0.0f).cross(along);
                side.normalize();
                const M3 aim(side, along.cross(side), along);
                service.createOwnerlessProjectile(i % 2 == 0 ? bullet : pellet, quay, from, from, aim);
            }
            setGameFrameNumber(++frame);
            state.ResumeTiming();
            service.update(X_TimeUpdate(1.0f / 60.0f, time, 1.0f));
            time += 1.0f / 60.0f;
        }
        state.counters["live"] = service.getLiveProjectileCount();
        service.clearLevel();
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(projectileFrameInTheDocks)->Unit(benchmark::kMicrosecond);

} // namespace
