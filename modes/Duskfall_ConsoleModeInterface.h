#pragma once

// What the mode switch asks of the developer console beyond what every overlay does: the command line shown or
// hidden with the console's show status, and the console as the sink of the program's debug dumps. The console
// implements it, so that modes/ never depends on the folder above it.

class X_OverlaidModeBase;
class X_VerboseObjectInterface;

class Duskfall_ConsoleModeInterface
{
public:
    virtual ~Duskfall_ConsoleModeInterface() = default;

    virtual X_OverlaidModeBase* getMode() = 0;
    virtual void setCommandLineVisible(bool visible) = 0;
    // Lives as long as the console.
    virtual X_VerboseObjectInterface* getVerboseInterface() = 0;
};
