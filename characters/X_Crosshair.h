#pragma once

// The aiming mark of the player's character, with the name of the target under it. It is not drawn yet; the
// character shows or hides it and the game mode clears the target's text when the target drawing starts.

#include "O_String.h"

class O_MemoryFile;

class X_Crosshair
{
public:
    void setVisible(bool visible) { m_visible = visible; }
    bool isVisible() const { return m_visible; }
    void setTargetText(const std::os& text) { m_targetText = text; }
    const std::os& getTargetText() const { return m_targetText; }
    void clearTargetText() { m_targetText.clear(); }

    // Chunk 0 version 1: whether it shows. load refuses another version with X_CharacterException_Version and a
    // short chunk with O_MemoryFileException_*, changing nothing then.
    void save(O_MemoryFile& file) const;
    void load(O_MemoryFile& file);

    // Set while a camera path or a camera attachment holds the view: no crosshair is drawn then.
    static void setCameraPathPlaying(bool playing) { sm_cameraPathPlaying = playing; }
    static bool isCameraPathPlaying() { return sm_cameraPathPlaying; }

private:
    static inline bool sm_cameraPathPlaying = false;
    bool m_visible = true;
    std::os m_targetText;
};
