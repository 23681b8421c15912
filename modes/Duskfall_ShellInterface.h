#pragma once

// What the modes ask of the application shell above them: the game window shown and placed, the input messages
// waiting for it handed on, the frame timing started afresh after a long operation, the start-up clip played over
// the window, and the texture detail the level's maps are scaled by. The application object is the one
// implementation; it hands itself to the mode switch with the quit handler, and the game mode gets it through the
// mode factory's context. Observed, never owned; a mode switch built without a shell (in tests) has no window to
// show or place and plays no clip. Main thread only.

class Duskfall_ShellInterface
{
public:
    virtual ~Duskfall_ShellInterface() = default;

    virtual void showGameWindow() = 0;
    // Windowed or full screen as the command line asked.
    virtual void placeGameWindow() = 0;
    // Hands on the waiting key, cursor and activation messages, in that order.
    virtual void pumpInputMessages() = 0;
    // Empties the ring of frame times and starts the game time and the frame timer afresh.
    virtual void resetFrameTiming() = 0;
    // Plays the clip over the game window until it ends or a key ends it; false when it could not be played.
    virtual bool playVideo(const char* fileName) = 0;
    // The "Level Texture Detail" the texture-map scaling callback applies to the level's maps from now on (0 to 2),
    // without changing the stored setting.
    virtual void setLevelTextureDetail(int detail) = 0;
};
