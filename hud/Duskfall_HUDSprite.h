#pragma once

// The HUD's display objects, each one engine 2D object in the HUD scene with its visibility timer, read from
// its block of hud.txt: a picture (sprite), a rectangle cut out of a shared texture (sprite window) and a line
// of text. Each is disabled until its timer is refreshed; draw gives it its alpha times its colour's alpha
// times the weight of the displays it belongs to. The constructors read the script's current block, and refuse
// fades that do not fit the duration (Duskfall_HUDModeException_InvalidDuration); what they built is released.

#include "hud/Duskfall_HUDObjectUpdate.h"

#include "G_Color.h"
#include "O_String.h"

#include <memory>

class O_Script;
class P_Font;
class P_Material;
class P_Scene;
class P_Sprite;
class P_Text;
class X_AdvSprite;
class X_TimeUpdate;

// The reference point of a hud.txt value: the engine's 1 to 8 as they are, anything else the bottom-left.
int hudReferencePoint(unsigned value);

class Duskfall_HUDSprite
{
public:
    static constexpr int kDrawPriority = 2;

    // Keys Filename, AlphaFilename, DefaultVertexAlpha, ReferencePoint, Position, Width and Height (-1: the
    // picture's size). vertexColour: the sprite is tinted by setColour. Throws the script's, the pictures' and
    // the engine's exceptions as well.
    Duskfall_HUDSprite(P_Scene* scene, O_Script& script, float duration, float fadeIn, float fadeOut,
                       bool vertexColour);
    virtual ~Duskfall_HUDSprite();
    Duskfall_HUDSprite(const Duskfall_HUDSprite&) = delete;
    Duskfall_HUDSprite& operator=(const Duskfall_HUDSprite&) = delete;

    void show();
    void hide(bool smooth);
    void setColour(const G_FColor& colour) { m_colour = colour; }
    void draw(const X_TimeUpdate& timeUpdate, float weight);

    Duskfall_HUDObjectUpdate& getTimer() { return m_timer; }
    const Duskfall_HUDObjectUpdate& getTimer() const { return m_timer; }
    X_AdvSprite& getSprite() { return *m_sprite; }
    const X_AdvSprite& getSprite() const { return *m_sprite; }
    const G_FColor& getColour() const { return m_colour; }
    float getWidth() const { return m_width; }
    float getHeight() const { return m_height; }
    float getX() const { return m_x; }
    float getY() const { return m_y; }

private:
    Duskfall_HUDObjectUpdate m_timer;
    std::unique_ptr<X_AdvSprite> m_sprite;
    G_FColor m_colour{255.0f, 255.0f, 255.0f, 255.0f};
    float m_width = 0.0f;
    float m_height = 0.0f;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
};

class Duskfall_HUDSpriteWindow
{
public:
    static constexpr int kDrawPriority = 2;

    // Keys ReferencePoint, Position, Width, Height, UVUpperLeft and UVLowerRight; the material (observed) holds
    // the shared texture.
    Duskfall_HUDSpriteWindow(P_Scene* scene, P_Material* material, O_Script& script, float duration, float fadeIn,
                             float fadeOut);
    virtual ~Duskfall_HUDSpriteWindow();
    Duskfall_HUDSpriteWindow(const Duskfall_HUDSpriteWindow&) = delete;
    Duskfall_HUDSpriteWindow& operator=(const Duskfall_HUDSpriteWindow&) = delete;

    void show();
    void hide(bool smooth);
    void setColour(const G_FColor& colour) { m_colour = colour; }
    void draw(const X_TimeUpdate& timeUpdate, float weight);

    Duskfall_HUDObjectUpdate& getTimer() { return m_timer; }
    const Duskfall_HUDObjectUpdate& getTimer() const { return m_timer; }
    P_Sprite& getSprite() { return *m_sprite; }
    const P_Sprite& getSprite() const { return *m_sprite; }
    const G_FColor& getColour() const { return m_colour; }
    float getX() const { return m_x; }
    float getY() const { return m_y; }

private:
    Duskfall_HUDObjectUpdate m_timer;
    std::unique_ptr<P_Sprite> m_sprite;
    float m_width = 0.0f;
    float m_height = 0.0f;
    G_FColor m_colour{255.0f, 255.0f, 255.0f, 255.0f};
    float m_x = 0.0f;
    float m_y = 0.0f;
};

class Duskfall_HUDText
{
public:
    static constexpr int kDrawPriority = 10;

    // Keys ReferencePoint and Position; the font is observed.
    Duskfall_HUDText(P_Scene* scene, P_Font* font, O_Script& script, float duration, float fadeIn, float fadeOut);
    virtual ~Duskfall_HUDText();
    Duskfall_HUDText(const Duskfall_HUDText&) = delete;
    Duskfall_HUDText& operator=(const Duskfall_HUDText&) = delete;

    // The text shows from its next draw on.
    void print(const char* text);
    // Keeps the text shown: always when forced, else while it is shown and not fading out.
    void hold(bool force);
    // Only the timer: smooth starts the fade-out, else the text goes at its next draw.
    void setShown(bool smooth);
    std::os getText() const;
    // Where the text stands now; printed lines move up as newer ones come in.
    void moveTo(float x, float y);
    float getCurrentY() const;
    void setColour(const G_FColor& colour) { m_colour = colour; }
    void draw(const X_TimeUpdate& timeUpdate, float weight);

    Duskfall_HUDObjectUpdate& getTimer() { return m_timer; }
    const Duskfall_HUDObjectUpdate& getTimer() const { return m_timer; }
    P_Text& getEngineText() { return *m_text; }
    const P_Text& getEngineText() const { return *m_text; }
    float getX() const { return m_x; }
    float getY() const { return m_y; }

private:
    Duskfall_HUDObjectUpdate m_timer;
    std::unique_ptr<P_Text> m_text;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    G_FColor m_colour{255.0f, 255.0f, 255.0f, 255.0f};
};

// The HUD's allocations of sprites and windows; a failed one throws O_MemoryException_Allocation.
std::unique_ptr<Duskfall_HUDSprite> makeHUDSprite(P_Scene* scene, O_Script& script, float duration, float fadeIn,
                                                  float fadeOut, bool vertexColour);
std::unique_ptr<Duskfall_HUDSpriteWindow> makeHUDSpriteWindow(P_Scene* scene, P_Material* material, O_Script& script,
                                                              float duration, float fadeIn, float fadeOut);
