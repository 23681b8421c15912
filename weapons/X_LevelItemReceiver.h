#pragma once

// The level-item part of an object that makes level items on request (a projectile, for LI_CreateLevelItem): it
// holds the level-item service and hands the check and the creation over to it unchanged. The service is
// observed, never owned; it outlives every object that holds it.

#include "weapons/X_LevelItemInterface.h"

class X_LevelItemReceiver
{
public:
    X_LevelItemReceiver() = default;
    ~X_LevelItemReceiver() { release(); }
    // Objects copy their parts with copy(), never through C++ copying.
    X_LevelItemReceiver(const X_LevelItemReceiver&) = delete;
    X_LevelItemReceiver& operator=(const X_LevelItemReceiver&) = delete;

    // Releases the part, then holds the service.
    void setImplementation(X_LevelItemInterface* service);
    // Takes the other part's service; nothing when other is this part.
    void copy(const X_LevelItemReceiver& other);
    // Forgets the service, when one is held.
    void release();

    bool isSet() const { return m_set; }
    X_LevelItemInterface* getImplementation() const { return m_service; }

    // The service's answers and exceptions pass through unchanged; without a service both throw
    // X_LevelItemException_NoService.
    const X_SharedDBLevelItem* checkCreateLevelItem(const X_LevelItemMessage_CreateLevelItem& message) const;
    void createLevelItem(const X_LevelItemMessage_CreateLevelItem& message, X_LevelRuntimeRoom* room,
                         const M_Vector3Template<float>& position, const M_Matrix4x3Template<float>& transform) const;

private:
    X_LevelItemInterface& service() const;

    X_LevelItemInterface* m_service = nullptr;
    bool m_set = false;
};
