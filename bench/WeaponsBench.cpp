// The weapons of a firefight for one frame of 1/60 s: eight characters' arsenals update both their weapon sets,
// each right hand holding the sample pistol and firing again whenever its shooting animation (with the sound line
// bound to its first frame) has ended, on the silent recording driver. The time per frame is the figure to note.

#include "weapons/X_WeaponArsenal.h"

#include "runtime/X_LevelRuntimeShapes.h"
#include "shareddb/X_SharedDB.h"
#include "tests/engine/recording_driver/RecordingDriver.h"
#include "weapons/X_WeaponFactory.h"
#include "weapons/X_WeaponSetMessage.h"

#include "messages/X_TimeUpdate.h"

#include "O_Exception.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kArsenals = 8;

// A character's stand-in: a sphere outside the rooms, so the sets follow it without room work.
class Shooter final : public X_LevelRuntimeSphereObjectBase
{
public:
    Shooter() : X_LevelRuntimeSphereObjectBase(0.35f, kNoCollisionClasses) {}
    int getClassID() const override { return -1; }
};

void BM_WeaponsFrame(benchmark::State& state)
{
    RecordingLog::instance().setEnabled(false);
    const RecordingEngine engine;
    try {
        X_SharedDB sharedDB(DF_CONTENT_DIR "/data/SharedDB");
        X_WeaponFactory factory(sharedDB.getWeapons(), nullptr);
        std::vector<std::unique_ptr<X_WeaponArsenal>> arsenals;
        std::vector<std::unique_ptr<Shooter>> shooters;
        for (int i = 0; i < kArsenals; ++i) {
            arsenals.push_back(std::make_unique<X_WeaponArsenal>(&factory, nullptr, nullptr, nullptr, i));
            shooters.push_back(std::make_unique<Shooter>());
            X_WeaponArsenal& arsenal = *arsenals.back();
            const int pistol = arsenal.getWeaponIDByName("Pistol");
            arsenal.getInventoryEntry(pistol)->addWeapon(pistol, true);
            arsenal.getInventoryEntry(pistol)->setInfinite(true);
            arsenal.selectWeapon(pistol);
        }
        X_WeaponSetMessage_AnimateShooting fire;
        fire.parseArguments("1,0");
        const M_Matrix4x3Template<float> gun;
        X_TimeUpdate clock(1.0f / 60.0f, 0.0f, 1.0f);
        for (auto _ : state) {
            for (int i = 0; i < kArsenals; ++i) {
                X_WeaponArsenal& arsenal = *arsenals[static_cast<std::size_t>(i)];
                X_WeaponSet& right = arsenal.getWeaponSet(X_WeaponArsenal::kRightHand);
                if (right.getCurrentAnimation() == X_WeaponSet::kNoAnimation) {
                    if (arsenal.areWeaponsEmpty()) {
                        arsenal.reloadOnce();
                    }
                    right.onAnimateShooting(fire);
                }
                arsenal.update(clock, *shooters[static_cast<std::size_t>(i)], gun, gun);
            }
            clock.advance(1.0f / 60.0f);
        }
    } catch (O_Exception* e) {
        state.SkipWithError(e->getErrorMessage());
    }
}
BENCHMARK(BM_WeaponsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
