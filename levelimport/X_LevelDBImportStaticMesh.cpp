/*
 * Gives access to the three process-wide build settings; makeFans and MeshFill::fill read them as
 * each mesh is built, so a change reaches only meshes built afterwards.
 */
#include "levelimport/X_LevelDBImportStaticMesh.h"

void X_LevelDBImportStaticMesh::setTessellationRatio(float ratio)
{
    sm_tessellationRatio = ratio;
}

float X_LevelDBImportStaticMesh::getTessellationRatio()
{
    return sm_tessellationRatio;
}

void X_LevelDBImportStaticMesh::setDetailTexturesEnabled(bool enabled)
{
    sm_detailTextures = enabled;
}

bool X_LevelDBImportStaticMesh::isDetailTexturesEnabled()
{
    return sm_detailTextures;
}

void X_LevelDBImportStaticMesh::setPreloadGeometry(bool preload)
{
    sm_preloadGeometry = preload;
}

bool X_LevelDBImportStaticMesh::isPreloadGeometry()
{
    return sm_preloadGeometry;
}
