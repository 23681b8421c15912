/*
 * Gives each group of overlay lines a message type of its own, so that a receiver can be
 * registered for each class separately. The types share one template that holds the flag and
 * declares it as the message's single argument. A concrete class supplies only its own type, the
 * family, the script name and, where it differs, the format.
 */
#pragma once

// The statistics overlay's switches, received under the name "X_StatisticsMode": each shows (argument non-zero)
// or hides one group of lines, "X_StatisticsMode->SM_EnableFPS( 0 );". A switch made in code means on.

#include "messages/X_MessageTemplate.h"

// Adds no members: it is the type the switches below pass as their Family. The template takes the
// family as a parameter, so it is not bound to this one.
class X_StatisticsModeMessage : public X_MessageFamily<X_Message>
{
};

// One switch of a family of statistics messages: a single integer read as on (non-zero) or off.
template <class Derived, class Family, X_MessageText ScriptName, X_MessageText Format = "%d">
class X_StatisticsModeSwitch : public X_MessageTemplate<Derived, Family, ScriptName, Format>
{
public:
    bool isOn() const { return m_on; }
    void setOn(bool on) { m_on = on; }
    // Declared here rather than in the final classes because m_on is private to this template, and
    // they could not name it.
    X_MESSAGE_ARGUMENTS(&X_StatisticsModeSwitch::m_on)

private:
    // Starting as false would make a message built in code hide its group unless setOn(true) were
    // called first.
    bool m_on = true;
};

// Passing the class itself as Derived gives each switch a distinct base. The string is the name
// scripts use, so changing it affects scripts, while renaming the class affects only code.
class X_StatisticsModeMessage_EnableFPS final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableFPS, X_StatisticsModeMessage, "SM_EnableFPS">
{
};

class X_StatisticsModeMessage_EnableExtendedFPS final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableExtendedFPS, X_StatisticsModeMessage,
                                    "SM_EnableExtendedFPS">
{
};

class X_StatisticsModeMessage_EnableTextureStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableTextureStatistics, X_StatisticsModeMessage,
                                    "SM_EnableTextureStatistics">
{
};

class X_StatisticsModeMessage_EnablePolygonStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnablePolygonStatistics, X_StatisticsModeMessage,
                                    "SM_EnablePolygonStatistics">
{
};

class X_StatisticsModeMessage_EnableObjectStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableObjectStatistics, X_StatisticsModeMessage,
                                    "SM_EnableObjectStatistics">
{
};

class X_StatisticsModeMessage_EnableSoundStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableSoundStatistics, X_StatisticsModeMessage,
                                    "SM_EnableSoundStatistics">
{
};

class X_StatisticsModeMessage_EnablePrimitiveStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnablePrimitiveStatistics, X_StatisticsModeMessage,
                                    "SM_EnablePrimitiveStatistics">
{
};

class X_StatisticsModeMessage_EnableMemoryStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableMemoryStatistics, X_StatisticsModeMessage,
                                    "SM_EnableMemoryStatistics">
{
};

class X_StatisticsModeMessage_EnableCoderStatistics final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableCoderStatistics, X_StatisticsModeMessage,
                                    "SM_EnableCoderStatistics">
{
};

// Passes "%i" instead of the default "%d". For printing the two are the same; under scanf rules %i
// also accepts hexadecimal and octal prefixes.
class X_StatisticsModeMessage_EnableRuntimeObject final
    : public X_StatisticsModeSwitch<X_StatisticsModeMessage_EnableRuntimeObject, X_StatisticsModeMessage,
                                    "SM_EnableRuntimeObject", "%i">
{
};
