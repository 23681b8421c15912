/*
 * Loads the camera settings from a script block: a key table covers the plain values, and the exit
 * messages are read by their own object. The constructor resets, parses the general values, checks
 * the field of view and converts it, then reads the messages. From then on the field of view is
 * held in radians, although the script gives it in degrees.
 */
#include "settings/Duskfall_CameraConfig.h"

#include "settings/Duskfall_ConfigTable.h"

#include "O_Script.h"

namespace {
// Pi / 180.
constexpr float kRadiansPerDegree = 0.017453292f;
}

std::span<const Duskfall_ConfigKey<Duskfall_CameraConfig>> Duskfall_CameraConfig::keys()
{
    using R = Duskfall_CameraConfig;
    // A key's type has to suit the member it points to; the iteration count is the one unsigned
    // value here.
    static constexpr Duskfall_ConfigKey<R> kKeys[] = {
        {"FrontPlaneDistance", &R::m_frontPlaneDistance, O_Script::t_float},
        {"MinimumBackPlaneDistance", &R::m_minimumBackPlaneDistance, O_Script::t_float},
        {"SphereRadius", &R::m_sphereRadius, O_Script::t_float},
        {"CollisionPredictionSphereRadius", &R::m_collisionPredictionSphereRadius, O_Script::t_float},
        {"MaximumPredictionIterations", &R::m_maximumPredictionIterations, O_Script::t_unsigned},
        {"InitialBackwardsSpeed", &R::m_initialBackwardsSpeed, O_Script::t_float},
        {"BackwardsAcceleration", &R::m_backwardsAcceleration, O_Script::t_float},
        {"UpFollowDistance", &R::m_upFollowDistance, O_Script::t_float3},
        {"MiddleFollowDistance", &R::m_middleFollowDistance, O_Script::t_float3},
        {"DownFollowDistance", &R::m_downFollowDistance, O_Script::t_float3},
        {"SniperOffset", &R::m_sniperOffset, O_Script::t_float3},
        {"SniperZoomInSpeed", &R::m_sniperZoomInSpeed, O_Script::t_float},
        {"LookAtMinDistance", &R::m_lookAtMinDistance, O_Script::t_float},
        {"LookAtMaxDistance", &R::m_lookAtMaxDistance, O_Script::t_float},
        {"DefaultFOV", &R::m_defaultFOV, O_Script::t_float},
        {"PauseCameraPathName", &R::m_pauseCameraPathName, O_Script::t_string, 0.0f, 256},
        {"NoPauseCameraPathText", &R::m_noPauseCameraPathText, O_Script::t_string, 0.0f, 32},
    };
    static_assert(isConsistent(kKeys));
    return kKeys;
}

Duskfall_CameraConfig::Duskfall_CameraConfig(O_Script& script)
{
    reset();
    m_loaded = true;
    Duskfall_ConfigReader::checkBlock(script, "camera");
    // Held to the end of the constructor, so it spans both the general values and the exit
    // messages.
    const O_ScriptLock block(script, "camera", 0);
    static constexpr O_Script::Blocks kSubBlocks[] = {{"General", 1, 1}, {"DOExitMessages", 1, 1}, {}};
    script.blockCheck(kSubBlocks, false);
    const std::os general = parseConfigKeys(script, *this, keys(), "general");
    // The game mode divides by the default field of view when it changes the view, and a projection of 180
    // degrees or more is no projection.
    if (!(m_defaultFOV > 0.0f && m_defaultFOV < 180.0f)) {
        Duskfall_ConfigReader::raiseOutOfRange(script, general, "DefaultFOV", m_defaultFOV,
                                               "must lie above 0 and below 180 (degrees)");
    }
    // Must follow the check, whose limits are in degrees, and must run once per parse: 90 becomes
    // about 1.5708.
    m_defaultFOV *= kRadiansPerDegree;
    m_doExitMessages.read(script, "DOExitMessages");
}

void Duskfall_CameraConfig::reset()
{
    resetConfigKeys(*this, keys());
    // The messages are not in the key table, so resetConfigKeys does not reach them.
    m_doExitMessages.clear();
    m_loaded = false;
}

void Duskfall_CameraConfig::clear()
{
    if (m_loaded) {
        reset();
    }
}
