#pragma once

// Stand-ins for the receivers of the game's mode switch and HUD: the DFS_* messages under the object name
// "Duskfall_ModeSwitch", and the HUD's print message under "Duskfall_HUDMode". Each records what it receives.

#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectID.h"

#include <string>
#include <vector>

class TestHUDMessage_PrintDirect final
    : public X_MessageTemplate<TestHUDMessage_PrintDirect, X_Message, "DFHM_PrintDirect", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&TestHUDMessage_PrintDirect::m_text)

private:
    std::os m_text;
};

class Duskfall_SystemMessage_ConsoleModeToggle;
class Duskfall_SystemMessage_SaveScreenShot;
class Duskfall_SystemMessage_StatisticsModeToggle;

// Alive for its scope; what it receives lands in the journal.
class DfsTestReceiver
{
public:
    explicit DfsTestReceiver(std::vector<std::string>& journal);
    ~DfsTestReceiver();
    DfsTestReceiver(const DfsTestReceiver&) = delete;
    DfsTestReceiver& operator=(const DfsTestReceiver&) = delete;

    const X_ObjectID* getID() const { return &m_id; }

    void onConsole(const Duskfall_SystemMessage_ConsoleModeToggle&) { m_journal.push_back("console toggle"); }
    void onStatistics(const Duskfall_SystemMessage_StatisticsModeToggle&) { m_journal.push_back("statistics toggle"); }
    void onScreenShot(const Duskfall_SystemMessage_SaveScreenShot&) { m_journal.push_back("screenshot"); }

private:
    std::vector<std::string>& m_journal;
    X_ObjectID m_id;
};

class HudTestReceiver
{
public:
    HudTestReceiver();
    ~HudTestReceiver();
    HudTestReceiver(const HudTestReceiver&) = delete;
    HudTestReceiver& operator=(const HudTestReceiver&) = delete;

    void onPrint(const TestHUDMessage_PrintDirect& message) { texts.push_back(message.getText().c_str()); }

    std::vector<std::string> texts;

private:
    X_ObjectID m_id;
};
