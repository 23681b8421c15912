#include "levelimport/X_LevelDBImportMeshPolygon.h"

namespace {
P_MaterialDefinitions::FILTER_MODE& textureFilter()
{
    static P_MaterialDefinitions::FILTER_MODE filter = P_MaterialDefinitions::FILTER_LINEAR_POINT;
    return filter;
}
} // namespace

void X_LevelDBImportMeshPolygon::setTextureFilter(P_MaterialDefinitions::FILTER_MODE filter)
{
    textureFilter() = filter;
}

P_MaterialDefinitions::FILTER_MODE X_LevelDBImportMeshPolygon::getTextureFilter()
{
    return textureFilter();
}
