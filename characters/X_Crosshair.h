#pragma once

// The mark a character casts along its aim: how far it reaches, whether it shows, the limits that keep the
// player's crosshair mesh readable on screen, and what the last cast found (the auto-aim target, a character's
// capsule). The cast itself and the mesh's placement come with the sphere object it becomes in the rooms.

#include "O_String.h"

class O_MemoryFile;
class P_BaseObject;
class X_Character;

class X_Crosshair
{
public:
    // Set up for a small projectile with the default cast length.
    explicit X_Crosshair(int kind = 2);

    // Starts over set up for the kind: 4 for the player's crosshair, 2 for everyone else's.
    void create(int kind);
    void setUp(float distance, bool smallProjectile, int kind);
    void release();
    void reset();

    bool isActive() const { return m_active; }
    int getKind() const { return m_kind; }
    void setDistance(float distance) { m_distance = distance; }
    float getDistance() const { return m_distance; }
    // Not visible: placed at the end of its cast without testing anything, and no mesh shows.
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    // The sphere cast along the aim: the weapon's, small enough to fit inside the character's capsule.
    void setRadius(float radius) { m_radius = radius; }
    float getRadius() const { return m_radius; }
    // The player's crosshair mesh of the active weapon, lent by the arsenal; none for everyone else.
    void setMesh(P_BaseObject* mesh) { m_mesh = mesh; }
    P_BaseObject* getMesh() const { return m_mesh; }
    void setScreenSizeFrontLimit(float limit) { m_screenSizeFrontLimit = limit; }
    float getScreenSizeFrontLimit() const { return m_screenSizeFrontLimit; }
    void setScreenSizeBackLimit(float limit) { m_screenSizeBackLimit = limit; }
    float getScreenSizeBackLimit() const { return m_screenSizeBackLimit; }
    void setScaleDistance(float distance) { m_scaleDistance = distance; }
    float getScaleDistance() const { return m_scaleDistance; }
    // What the mesh's axes are multiplied by: between the limits the mesh keeps its size in the world, nearer than
    // the front limit or farther than the back limit it keeps its size on screen. A limit of 0 is no limit.
    float getMeshScale() const;
    void setAutoAimAllowed(bool allowed) { m_autoAimAllowed = allowed; }
    bool isAutoAimAllowed() const { return m_autoAimAllowed; }
    // Hidden while the weapon is zoomed: the cast goes on, the mesh does not show.
    void setHidden(bool hidden) { m_hidden = hidden; }
    bool isHidden() const { return m_hidden; }
    X_Character* getAutoAimTarget() const { return m_autoAimTarget; }
    bool hasHitCharacter() const { return m_hitCharacter; }
    // Small projectiles pass what stops only large ones, so the cast tests what the weapon's shots would hit.
    void setSmallProjectile(bool small) { m_smallProjectile = small; }
    bool isSmallProjectile() const { return m_smallProjectile; }

    // Debug requests for the next cast only.
    void requestHitGeometryDrawing() { m_drawHitGeometry = true; }
    void requestHitPrinting() { m_printHits = true; }
    bool isHitGeometryDrawingRequested() const { return m_drawHitGeometry; }
    bool isHitPrintingRequested() const { return m_printHits; }
    // Forgets what was printed last, so that the next hit is printed even when it is the same.
    void clearLastHitName() { m_lastHitName.clear(); }
    const std::os& getLastHitName() const { return m_lastHitName; }

    // Chunk 0 version 2: visible, distance, auto-aim allowed, both screen-size limits, hidden. Version 1 lacks
    // hidden and keeps it. Another version is refused with X_CharacterException_Version and a short chunk with
    // O_MemoryFileException_*; the whole chunk is read before anything changes, and on a failure the file is put
    // back where the chunk began.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

    // "Crosshair Toggle" of the menu's other settings: off, no crosshair mesh shows, casts still run.
    static void setEnabled(bool enabled) { sm_enabled = enabled; }
    static bool isEnabled() { return sm_enabled; }
    // Set while a camera path or a camera attachment holds the view: no crosshair is drawn then.
    static void setCameraPathPlaying(bool playing) { sm_cameraPathPlaying = playing; }
    static bool isCameraPathPlaying() { return sm_cameraPathPlaying; }

    static constexpr float kDefaultDistance = 20.0f;
    static constexpr float kDefaultRadius = 0.05f;

private:
    static inline bool sm_enabled = true;
    static inline bool sm_cameraPathPlaying = false;

    float m_radius = kDefaultRadius;
    int m_kind = 2;
    P_BaseObject* m_mesh = nullptr;
    bool m_visible = true;
    float m_distance = 0.0f;
    float m_screenSizeFrontLimit = 0.0f;
    float m_screenSizeBackLimit = 0.0f;
    X_Character* m_autoAimTarget = nullptr;
    bool m_autoAimAllowed = false;
    bool m_hitCharacter = false;
    float m_scaleDistance = 0.0f;
    bool m_hidden = false;
    bool m_active = false;
    bool m_smallProjectile = true;
    bool m_drawHitGeometry = false;
    bool m_printHits = false;
    std::os m_lastHitName;
};
