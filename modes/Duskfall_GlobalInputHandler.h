#pragma once

// Turns the three developer keys into system messages for the game's mode switch: F12 toggles the console
// (option "developer"), F11 the statistics overlay ("developerkeys") and F10 takes a screenshot ("screenshot").
// The console, menu, game and graphic-novel modes pass every key they receive through it, so the keys work in
// whichever of them has the input.

class X_ObjectID;

class Duskfall_GlobalInputHandler
{
public:
    // The Windows virtual keys compared.
    static constexpr int kConsoleKey = 0x7B;    // F12
    static constexpr int kStatisticsKey = 0x7A; // F11
    static constexpr int kScreenShotKey = 0x79; // F10

    Duskfall_GlobalInputHandler() = default;
    // The target is observed: the identity of the mode switch, which outlives the modes.
    explicit Duskfall_GlobalInputHandler(const X_ObjectID* target);
    virtual ~Duskfall_GlobalInputHandler();
    Duskfall_GlobalInputHandler(const Duskfall_GlobalInputHandler&) = delete;
    Duskfall_GlobalInputHandler& operator=(const Duskfall_GlobalInputHandler&) = delete;

    void setTarget(const X_ObjectID* target);
    void clearTarget();
    bool hasTarget() const { return m_targetSet; }

    // Sends the key's message to the target and answers true, or answers false for any other key, a key
    // whose option is off, or a handler without a target. The character is not used.
    virtual bool handleKey(int virtualKey, int character);

private:
    bool m_targetSet = false;
    const X_ObjectID* m_target = nullptr;
};
