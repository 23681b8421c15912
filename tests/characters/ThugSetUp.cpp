#include "tests/characters/ThugSetUp.h"

#include "messages/X_MessageReceiver.h"
#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectIDImplementation.h"

namespace charactertest {
namespace {

class HudPrintMessage final : public X_MessageTemplate<HudPrintMessage, X_Message, "DFHM_Print", "%s">
{
public:
    X_MESSAGE_ARGUMENTS(&HudPrintMessage::m_text)

private:
    std::os m_text;
};

void printWithoutEffect(HudStandIn&, const HudPrintMessage&)
{}

} // namespace

HudStandIn::HudStandIn()
{
    auto& pool = X_ObjectIDImplementation<HudStandIn>::instance();
    m_id = pool.allocateID(this);
    pool.setName(m_id.getObjectNumber(), "Duskfall_HUDMode");
}

HudStandIn::~HudStandIn()
{
    X_ObjectIDImplementation<HudStandIn>::instance().freeID(m_id);
}

X_CharacterConfig thugConfig()
{
    X_CharacterConfig config;
    config.fallingThresholdVelocity = 3.5f;
    config.landingThresholdVelocity = 2.5f;
    config.capsuleTopLimit = 1.8f;
    config.capsuleBottomLimit = 0.0f;
    config.capsuleRadiusLimit = 0.35f;
    config.useTriggerAngle = 60.0f;
    return config;
}

} // namespace charactertest

X_REGISTER_MESSAGE_RECEIVER(charactertest::HudStandIn, charactertest::HudPrintMessage,
                            &charactertest::printWithoutEffect, nullptr);
