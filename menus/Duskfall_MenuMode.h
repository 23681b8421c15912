#pragma once

// The game's menu: the full-screen mode the game starts in and returns to with Escape, read from menu/menu.txt.
// Registered as "Duskfall_MenuMode", so that its pages' lines and other scripts address its sounds and music;
// every key it reads also reaches the developer keys. Its lines answer the menu framework's defaults for now.
// Main thread only.

#include "menus/X_MenuModeBase.h"
#include "modes/Duskfall_GlobalInputHandler.h"

#include "messages/X_MessageNameTable.h"
#include "messages/X_ObjectID.h"

class Duskfall_GameInfo;
class Duskfall_SaveGameInterface;

class Duskfall_MenuMode final : public X_MenuModeBase, public Duskfall_GlobalInputHandler
{
public:
    static constexpr const char* kReceiverName = "Duskfall_MenuMode";

    // Everything is observed and outlives the menu; S_* messages go to modeSwitchID, the developer keys to
    // ownerID. Throws what X_MenuModeBase's construction throws and the OnInit lines' parse errors.
    Duskfall_MenuMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                      const X_ObjectID* modeSwitchID, const X_ObjectID* ownerID, Duskfall_SaveGameInterface* saveGames,
                      Duskfall_GameInfo* gameInfo, bool developer);
    ~Duskfall_MenuMode() override;

    bool handleKey(int virtualKey, int character) override;

    const X_ObjectID* getObjectID() const { return &m_objectID; }
    const X_MessageNameTable& getNameTable() const { return m_names; }

private:
    void release();

    X_ObjectID m_objectID;
    X_MessageNameTable m_names;
};
