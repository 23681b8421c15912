#pragma once

// The import form of a level's mesh polygon. So far the texture filter of the level material templates' colour
// layers, which the application shell sets from the "Filtering Mode" detail setting. Main thread only.

#include "P_MaterialDefinitions.h"

class X_LevelDBImportMeshPolygon
{
public:
    // 0x5000000 at start; the shell passes 0x5000000, 0x6000000 or 0x7000000. Lightmap layers keep 0x5000000.
    static void setTextureFilter(P_MaterialDefinitions::FILTER_MODE filter);
    static P_MaterialDefinitions::FILTER_MODE getTextureFilter();
};
