#include "kf2/KF_VirtualObject.h"

#include "kf2/KF_MeshBuilder.h"

namespace KF2 {

namespace {

int g_liveCount = 0;

// The description block of the header: one for the module, readable until the next parse. Made on first use.
KF_ObjectDescription& description()
{
    static KF_ObjectDescription values;
    return values;
}

} // namespace

KF_VirtualObject::KF_VirtualObject()
{
    ++g_liveCount;
}

KF_VirtualObject::~KF_VirtualObject()
{
    if (--g_liveCount == 0) {
        // A destructor must not throw; the engine part goes on being destroyed either way.
        try {
            freeWorkBuffers();
        } catch (...) {
        }
    }
}

int KF_VirtualObject::getLiveCount()
{
    return g_liveCount;
}

const KF_ObjectDescription& getObjectDescription()
{
    return description();
}

const O_Script::Variables* getGeometryVariables()
{
    KF_ObjectDescription& d = description();
    constexpr unsigned n = KF_ObjectDescription::kTextCapacity;
    static const O_Script::Variables table[] = {
        {"exportdata", d.exportData, nullptr, O_Script::t_string, n},
        {"skindata", d.skinData, "", O_Script::t_string, n},
        {"crossmode", d.crossMode, "normalized", O_Script::t_string, n},
        {"distance", &d.distance, "0.0", O_Script::t_float, 0},
        {"enableBoundingBox", &d.enableBoundingBox, "1", O_Script::t_int, 0},
        {"boundingBoxMin", d.boundingBoxMin, "(-1,-1,-1)", O_Script::t_float3, 0},
        {"boundingBoxMax", d.boundingBoxMax, "(-1,-1,-1)", O_Script::t_float3, 0},
        {"enableBoundingSphere", &d.enableBoundingSphere, "1", O_Script::t_int, 0},
        {"boundingSphereRadius", &d.boundingSphereRadius, "-1", O_Script::t_float, 0},
        {},
    };
    return table;
}

const O_Script::Blocks* getObjectBlocks()
{
    // The game database keeps its own blocks inside the description's block: a skeleton's say what the clips do
    // ([properties]) and which clips stand in for others ([revert]); a graphic-novel page's give its chapter and
    // content flags ([General]) and the lines it sends as it starts and ends. They are the database's concern,
    // passed over here without a word; any other block is still reported.
    static const O_Script::Blocks table[] = {
        {"geometry", 1, 1},
        {"animation", 0, O_Script::kAny},
        {"properties", 0, O_Script::kAny},
        {"revert", 0, O_Script::kAny},
        {"General", 0, O_Script::kAny},
        {"OnInitMessage", 0, O_Script::kAny},
        {"OnExitMessage", 0, O_Script::kAny},
        {},
    };
    return table;
}

} // namespace KF2
