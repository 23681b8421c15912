#pragma once

// The mark a character casts along its aim: a small sphere in the rooms that stops at walls, at dynamic objects
// that block projectiles and at character capsules, names the character the aim passes close to (the auto-aim
// target) and tells the characters it touches that they are aimed at. The player's carries the crosshair mesh
// of the weapon in hand, scaled so that its size on screen stays within the weapon's limits. Main thread only; the
// record of a cast is shared by every crosshair.

#include "runtime/X_LevelRuntimeShapes.h"

#include "O_String.h"

class O_MemoryFile;
class P_BaseObject;
class X_Character;
class X_LevelRuntimeDynamicObject;

class X_Crosshair final : public X_LevelRuntimeSphereObjectBase
{
public:
    // Whose crosshair it is: the player's finds the targets, everyone else's only shows where its owner aims.
    enum class Kind
    {
        None = 0, // a character that is not set up
        NonPlayer = 2,
        Player = 4,
    };

    // Set up for a small projectile with the default cast length.
    explicit X_Crosshair(Kind kind = Kind::NonPlayer);
    ~X_Crosshair() override;
    X_Crosshair(const X_Crosshair&) = delete;
    X_Crosshair& operator=(const X_Crosshair&) = delete;

    // Starts over set up for the kind. A failure leaves the crosshair released and passes on.
    void create(Kind kind);
    void setUp(float distance, bool smallProjectile, Kind kind);
    void release();
    void reset();

    bool isActive() const { return m_active; }
    Kind getKind() const { return m_kind; }
    void setDistance(float distance) { m_distance = distance; }
    float getDistance() const { return m_distance; }
    // Not visible: placed at the end of its cast without testing anything, and no mesh shows.
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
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
    // The last cast stopped at a living character's capsule.
    bool hasHitCharacter() const { return m_hitCharacter; }
    // Small projectiles pass what stops only large ones, so the cast tests what the weapon's shots would hit.
    void setSmallProjectile(bool small);
    bool isSmallProjectile() const;

    // Debug requests for the next cast only.
    void requestHitGeometryDrawing() { m_drawHitGeometry = true; }
    void requestHitPrinting() { m_printHits = true; }
    bool isHitGeometryDrawingRequested() const { return m_drawHitGeometry; }
    bool isHitPrintingRequested() const { return m_printHits; }
    // Forgets what was printed last, so that the next hit is printed even when it is the same.
    void clearLastHitName() { m_lastHitName.clear(); }
    const std::os& getLastHitName() const { return m_lastHitName; }

    // ---- in the rooms
    // Not visible: put at start + distance × direction without a test. Visible: put at start, moved with
    // collisions to the cast origin, then cast along the direction for the distance; what the cast meets stops
    // it, names the auto-aim target and marks the characters aimed at. Either way the crosshair is listed in its
    // room only, and the debug requests are spent.
    void place(X_LevelRuntimeRoom* room, const V3& start, const V3& castOrigin, const V3& direction);
    // Put there without tests and listed in its room.
    void placeAt(X_LevelRuntimeRoom* room, const V3& position, const M3& orientation);
    // From the room the last placement ended in back into the room it started in (identity when it stayed).
    const M43& getFrameTransform() const { return m_frameTransform; }

    // Chunk 0 version 2 after the runtime object's: visible, distance, auto-aim allowed, both screen-size limits,
    // hidden. Version 1 lacks hidden and keeps it. Another version or a short chunk is refused with
    // X_CharacterException_Version, a number no running game writes with X_CharacterException_BadVector naming its
    // byte and value; the whole chunk is read before anything changes, and on a failure the file is put back where
    // the chunk began.
    void save(O_MemoryFile& file) override;
    void load(O_MemoryFile& file, X_LevelRuntimeRoomContainer& rooms) override;
    // The crosshair's own chunk alone, as the character's chunk nests it.
    void saveChunk(O_MemoryFile& file) const;
    void loadChunk(O_MemoryFile& file);

    // The mesh placed at the crosshair and scaled for the screen; none when the Crosshair option is off, while a
    // camera path plays, when not visible or hidden, or without a mesh.
    P_BaseObject* getEngineObject(bool lastUse) override;
    int getClassID() const override;
    void onCollision(const M43& transform, V3& motion, X_LevelRuntimeCollisionInfo& info, int mode) override;
    // One character met by the cast, T the crosshair's place before the move and F the character's room frame in
    // the crosshair's: its capsule (a dead body's, or enlarged for auto-aim) stops the cast; passing near a living
    // auto-aim target ahead names it.
    void moveAgainstCharacter(const M43& T, V3& motion, X_Character& character, const M43& F,
                              X_LevelRuntimeCollisionInfo& record);
    // Only a dynamic object that blocks projectiles stops the cast, as a wall does.
    void moveAgainstDynamicObject(const M43& T, V3& motion, X_LevelRuntimeDynamicObject& object, const M43& F,
                                  X_LevelRuntimeCollisionInfo& record);

    // "Crosshair Toggle" of the menu's other settings: off, no crosshair mesh shows, casts still run.
    static void setEnabled(bool enabled) { sm_enabled = enabled; }
    static bool isEnabled() { return sm_enabled; }
    // Set while a camera path or a camera attachment holds the view: no crosshair is drawn then.
    static void setCameraPathPlaying(bool playing) { sm_cameraPathPlaying = playing; }
    static bool isCameraPathPlaying() { return sm_cameraPathPlaying; }

    static constexpr float kDefaultDistance = 20.0f;
    static constexpr float kDefaultRadius = 0.05f;
    static constexpr int kFlags = kKeepsOverlapsOut;

private:
    void printHit(const X_LevelRuntimeCollisionInfo& record);

    static inline bool sm_enabled = true;
    static inline bool sm_cameraPathPlaying = false;

    M43 m_frameTransform;
    Kind m_kind = Kind::NonPlayer;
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
    bool m_drawHitGeometry = false;
    bool m_printHits = false;
    std::os m_lastHitName;
};
