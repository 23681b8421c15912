#pragma once

// The import form of a level's static mesh, which builds the engine object that draws it. So far its
// process-wide build settings, which the application shell writes at start-up and whenever it applies the detail
// settings. Main thread only.

class X_LevelDBImportStaticMesh
{
public:
    // Multiplies every polygon's edge-length threshold and widens its angle threshold; 1.0 at start.
    static void setTessellationRatio(float ratio);
    static float getTessellationRatio();
    // Detail-texture coordinates are computed only while set; off at start.
    static void setDetailTexturesEnabled(bool enabled);
    static bool isDetailTexturesEnabled();
    // Each finished engine mesh is preloaded at once while set; off at start.
    static void setPreloadGeometry(bool preload);
    static bool isPreloadGeometry();
};
