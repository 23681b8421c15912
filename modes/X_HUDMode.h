#pragma once

// The shape of the HUD: an overlay with short fades that leave the global volumes alone, whose state is part
// of every save file.

#include "modes/X_OverlaidModeBase.h"

#include "messages/X_ObjectID.h"

class O_MemoryFile;

class X_HUDMode : public X_OverlaidModeBase
{
public:
    static constexpr float kFadeTime = 0.05f; // seconds

    X_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    ~X_HUDMode() override;

    void reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();

    float getFadeInTime() override;
    float getFadeOutTime() override;
    void update(float frameTime) override = 0;
    void render() override = 0;
    // The HUD chunk of a save file; failures throw the memory file's exceptions.
    virtual void load(O_MemoryFile& file) = 0;
    virtual void save(O_MemoryFile& file) = 0;

    // The identity the HUD's messages go to; invalid until the concrete HUD registers itself.
    const X_ObjectID* getObjectID() const { return &m_objectID; }

protected:
    void setObjectID(X_ObjectID id) { m_objectID = id; }

private:
    X_ObjectID m_objectID;
    bool m_hudInitialised = false;
};
