#pragma once

// The shape of the graphic-novel mode: a full-screen mode whose page state is part of every save file.

#include "modes/X_BasicModeBase.h"

#include "messages/X_ObjectID.h"

class O_MemoryFile;

class X_GraphicNovelMode : public X_BasicModeBase
{
public:
    X_GraphicNovelMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    ~X_GraphicNovelMode() override;

    void reinit(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window);
    void deinit();

    void onNextModeFade(float t) override;
    void onActivated(bool previousWasBackgroundMode) override;
    // The graphic-novel chunk of a save file; failures throw the memory file's exceptions.
    virtual void load(O_MemoryFile& file) = 0;
    virtual void save(O_MemoryFile& file) = 0;

    // Invalid until the concrete mode registers itself.
    const X_ObjectID* getObjectID() const { return &m_objectID; }

protected:
    void setObjectID(X_ObjectID id) { m_objectID = id; }

private:
    X_ObjectID m_objectID;
    bool m_graphicNovelInitialised = false;
};
