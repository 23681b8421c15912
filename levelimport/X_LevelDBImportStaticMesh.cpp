#include "levelimport/X_LevelDBImportStaticMesh.h"

namespace {
struct Settings
{
    float tessellationRatio = 1.0f;
    bool detailTextures = false;
    bool preloadGeometry = false;
};

Settings& settings()
{
    static Settings s;
    return s;
}
} // namespace

void X_LevelDBImportStaticMesh::setTessellationRatio(float ratio)
{
    settings().tessellationRatio = ratio;
}

float X_LevelDBImportStaticMesh::getTessellationRatio()
{
    return settings().tessellationRatio;
}

void X_LevelDBImportStaticMesh::setDetailTexturesEnabled(bool enabled)
{
    settings().detailTextures = enabled;
}

bool X_LevelDBImportStaticMesh::isDetailTexturesEnabled()
{
    return settings().detailTextures;
}

void X_LevelDBImportStaticMesh::setPreloadGeometry(bool preload)
{
    settings().preloadGeometry = preload;
}

bool X_LevelDBImportStaticMesh::isPreloadGeometry()
{
    return settings().preloadGeometry;
}
