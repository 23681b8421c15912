#include "characters/X_Crosshair.h"

#include "characters/X_CharacterException.h"

#include "O_Exception.h"
#include "O_MemoryFile.h"

namespace {
constexpr unsigned kCrosshairChunkId = 0;
constexpr unsigned kCrosshairChunkVersion = 2;
// Written before the crosshair could be hidden.
constexpr unsigned kCrosshairChunkVersionWithoutHidden = 1;
} // namespace

X_Crosshair::X_Crosshair(int kind)
{
    reset();
    setUp(kDefaultDistance, true, kind);
}

void X_Crosshair::create(int kind)
{
    release();
    m_radius = kDefaultRadius;
    setUp(kDefaultDistance, true, kind);
}

void X_Crosshair::setUp(float distance, bool smallProjectile, int kind)
{
    m_distance = distance;
    m_active = true;
    m_kind = kind;
    m_smallProjectile = smallProjectile;
}

void X_Crosshair::release()
{
    if (m_active) {
        reset();
    }
}

void X_Crosshair::reset()
{
    m_active = false;
    m_visible = true;
    m_mesh = nullptr;
    m_distance = 0.0f;
    m_drawHitGeometry = false;
    m_printHits = false;
    m_lastHitName.clear();
    m_autoAimTarget = nullptr;
    m_hitCharacter = false;
    m_autoAimAllowed = false;
    m_scaleDistance = 0.0f;
    m_screenSizeFrontLimit = 0.0f;
    m_screenSizeBackLimit = 0.0f;
    m_hidden = false;
}

float X_Crosshair::getMeshScale() const
{
    if (m_scaleDistance > 0.0f && m_scaleDistance < m_screenSizeFrontLimit) {
        return m_scaleDistance / m_screenSizeFrontLimit;
    }
    if (m_screenSizeBackLimit > 0.0f && m_scaleDistance > m_screenSizeBackLimit) {
        return m_scaleDistance / m_screenSizeBackLimit;
    }
    return 1.0f;
}

void X_Crosshair::save(O_MemoryFile& file) const
{
    file.createChunk(kCrosshairChunkId, kCrosshairChunkVersion);
    file << m_visible << m_distance << m_autoAimAllowed << m_screenSizeFrontLimit << m_screenSizeBackLimit << m_hidden;
    file.closeChunk();
}

void X_Crosshair::load(O_MemoryFile& file)
{
    const unsigned at = file.getPosition();
    bool visible = false;
    float distance = 0.0f;
    bool autoAimAllowed = false;
    float frontLimit = 0.0f;
    float backLimit = 0.0f;
    bool hidden = m_hidden;
    try {
        const unsigned version = file.openChunk(kCrosshairChunkId);
        if (version != kCrosshairChunkVersion && version != kCrosshairChunkVersionWithoutHidden) {
            O_Exception::raise<X_CharacterException_Version>(
                "%s: crosshair chunk at byte %u has version %u, this game reads versions %u and %u", file.getFilename(),
                at, version, kCrosshairChunkVersionWithoutHidden, kCrosshairChunkVersion);
        }
        file >> visible >> distance >> autoAimAllowed >> frontLimit >> backLimit;
        if (version != kCrosshairChunkVersionWithoutHidden) {
            file >> hidden;
        }
        file.skipChunk();
    } catch (...) {
        // Every open chunk closes: the enclosing load is abandoned with the file where this chunk began.
        file.seek(static_cast<int>(at), O_MemoryFile::kSeekBegin);
        throw;
    }
    m_visible = visible;
    m_distance = distance;
    m_autoAimAllowed = autoAimAllowed;
    m_screenSizeFrontLimit = frontLimit;
    m_screenSizeBackLimit = backLimit;
    m_hidden = hidden;
    m_scaleDistance = 0.0f;
}
