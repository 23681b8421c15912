#pragma once

// The head-up display drawn over the game: the lines other parts print on it, the health, weapon, bullet-time and
// inventory displays the game state drives, the letterbox bands and the full-screen fade layer. Registered under
// the object name "Duskfall_HUDMode", which the DFHM_* script messages and the HUD's sounds are addressed to. Every
// printed line also goes to the verbose output, which is all a HUD built without a renderer shows. Main thread only.

#include "cameras/X_Camera.h"
#include "hud/Duskfall_HUDDisplays.h"
#include "hud/Duskfall_HUDFadeLayer.h"
#include "hud/Duskfall_HUDModeException.h"
#include "modes/Duskfall_HUDModeMessage.h"
#include "modes/X_HUDMode.h"

#include "O_String.h"

#include <memory>
#include <utility>
#include <vector>

class Duskfall_GameInfo;
class P_Scene;
class X_SharedDB;

class Duskfall_HUDMode final : public X_HUDMode
{
public:
    static constexpr unsigned kStateChunk = 0;
    static constexpr unsigned kStateVersion = 4; // versions 1 to 4 are read

    // The renderer, the audio, the game information and the database are observed and outlive the mode. With a
    // renderer the HUD reads its displays from hud/hud.txt below the current folder, and every weapon of the
    // database must have an active-weapon display there. The HUD reads the game state through the game information once
    // its displays exist, and the texts of string identifiers from the database's string table (without a database
    // every identifier is refused). Throws O_MemoryException_Allocation, and what Duskfall_HUDDisplays throws.
    Duskfall_HUDMode(X_VideoInterface* renderer, X_AudioImplementation* audio, HINSTANCE instance, HWND window,
                     Duskfall_GameInfo* gameInfo, X_SharedDB* sharedDB);
    ~Duskfall_HUDMode() override;

    // Reads the game through the game information into the displays, then advances and weighs them.
    void update(float frameTime) override;
    // Draws over a frame in which the game drew its world: the displays and the fade layer over the game mode's own
    // fade, then the letterbox bands while the game shows them.
    void render() override;
    // Chunk 0, version 4: the inventory texts (empty for one not shown), the fade layer, the visibility blend, the
    // objective texts and the enabled flag; versions 1 to 3 hold less. Without displays the texts save empty. load
    // refuses another version, a broken fade layer and a value outside its range (a visibility outside 0 to 1, a
    // blend time below 0 or with more left than it lasts) with Duskfall_HUDModeException_Version naming the file and
    // the value's byte, before anything changes; a loaded HUD shows no printed or tip line, and no pause text.
    void load(O_MemoryFile& file) override;
    void save(O_MemoryFile& file) override;

    // The message handlers, and the checks run when a message is addressed to the HUD. The checks throw
    // Duskfall_HUDModeException_* or, for an identifier the string table lacks,
    // X_SharedDBException_UndefinedStringIdentifier.
    void onPrintDirect(const Duskfall_HUDModeMessage_PrintDirect& message);
    void onPrint(const Duskfall_HUDModeMessage_Print& message);
    void checkPrint(const Duskfall_HUDModeMessage_Print& message);
    void onPrintIfSaved(const Duskfall_HUDModeMessage_PrintIfSaved& message);
    void checkPrintIfSaved(const Duskfall_HUDModeMessage_PrintIfSaved& message);
    void onPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message);
    void checkPrintInventory(const Duskfall_HUDModeMessage_PrintInventory& message);
    void onPrintObjective(const Duskfall_HUDModeMessage_PrintObjective& message);
    void checkPrintObjective(const Duskfall_HUDModeMessage_PrintObjective& message);
    void onShowObjectives(const Duskfall_HUDModeMessage_ShowObjectives& message);
    void onPrintTip(const Duskfall_HUDModeMessage_PrintTip& message);
    void onPrintTipAlways(const Duskfall_HUDModeMessage_PrintTipAlways& message);
    void onPrintTipNYM(const Duskfall_HUDModeMessage_PrintTipNYM& message);
    void onPrintBulletTimeTip(const Duskfall_HUDModeMessage_PrintBulletTimeTip& message);
    void onPrintShootDodgeTip(const Duskfall_HUDModeMessage_PrintShootDodgeTip& message);
    // The check of every tip message.
    template <class M> void checkTip(const M& message)
    {
        if (message.hasIdentifier()) {
            lookUpText(message.getIdentifier());
        }
    }
    void onFadeToColor(const Duskfall_HUDModeMessage_FadeToColor& message);
    void onFlashToColor(const Duskfall_HUDModeMessage_FlashToColor& message);
    void onChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message);
    void checkChangeHUDVisibility(const Duskfall_HUDModeMessage_ChangeHUDVisibility& message);
    void onEnableHUD(const Duskfall_HUDModeMessage_EnableHUD& message);

    // The weight of the whole HUD, 0 to 1, and where a running blend goes.
    float getVisibility() const { return m_visibility.current; }
    float getTargetVisibility() const { return m_visibility.target; }
    bool isHUDEnabled() const { return m_enabled; }

    // The camera the mode is seen and heard through.
    X_Camera* getCamera() const { return m_camera.get(); }
    // The displays hud.txt lays out; null while the HUD has no renderer to draw with.
    const Duskfall_HUDDisplays* getDisplays() const { return m_displays.get(); }
    // The full-screen fade layer; null while the HUD has no renderer to draw with.
    const Duskfall_HUDFadeLayer* getFadeLayer() const { return m_fadeLayer.get(); }

private:
    // The weight of the displays the game state drives: the game's fade, the HUD's visibility and the widescreen
    // bands; 0 while the HUD is disabled.
    float displayWeight() const;
    // Update steps that read the game: the bars, the player's displays and the weapon selection.
    void showGameState(Duskfall_HUDDisplays& hud);
    // Holds the print lines showing while the player is dying or dead; once it is not (alive again, or a new game
    // without a player yet), those of them that still show what they showed then go at once.
    void holdDeathLines(Duskfall_HUDDisplays& hud, bool dead);
    // The text of a string identifier; throws as checkPrint.
    const char* lookUpText(const std::os& identifier) const;
    // Into the print area, or the tip area.
    void printLine(const std::os& text, bool toTipArea);
    // The tip algorithm: the identifier's text with its tokens expanded into the tip area.
    void printTip(const Duskfall_HUDModeMessage_PrintTip& message, bool withSound);

    // A linear blend of the visibility from start to target over duration seconds, timeLeft still to go.
    struct VisibilityFade
    {
        float current = 1.0f;
        float target = 0.0f;
        float duration = 0.0f;
        float timeLeft = 0.0f;
        float start = 0.0f;
    };

    Duskfall_GameInfo* m_gameInfo;
    X_SharedDB* m_sharedDB;
    VisibilityFade m_visibility;
    bool m_enabled = true;
    std::unique_ptr<P_Scene> m_scene;
    std::unique_ptr<X_Camera> m_camera;
    std::unique_ptr<Duskfall_HUDDisplays> m_displays;
    std::unique_ptr<Duskfall_HUDFadeLayer> m_fadeLayer;
    // The print lines held for a dead player, with the texts they showed; observers into the displays.
    std::vector<std::pair<Duskfall_HUDText*, std::os>> m_deathLines;
};
