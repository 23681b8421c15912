/*
 * Registers each probe under its name in the object ID pool, so that message lines can address it,
 * and counts the marks received.
 */
#include "tests/gamemode/MarkProbe.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_ObjectIDImplementation.h"

#include <algorithm>

MarkProbe::MarkProbe(const char* objectName)
{
    auto& pool = X_ObjectIDImplementation<MarkProbe>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), objectName);
}

MarkProbe::~MarkProbe()
{
    // The pool was given this pointer, so the ID must not outlive the probe.
    X_ObjectIDImplementation<MarkProbe>::instance().freeID(m_id);
}

int MarkProbe::count(const std::string& mark) const
{
    // Whole, case-sensitive matches; 0 if none came.
    return static_cast<int>(std::count(marks.begin(), marks.end(), mark));
}

X_REGISTER_MESSAGE_RECEIVER(MarkProbe, MarkProbeMessage, &MarkProbe::onMark, nullptr);
