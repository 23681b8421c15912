#pragma once

// A receiver that the settings' message lists can address in tests: "<name>->TEST_Mark( text );" keeps the text,
// so a test sees which lists were sent and in what order. Each probe is its own object, named as its test likes.

#include "messages/X_MessageTemplate.h"
#include "messages/X_ObjectID.h"

#include "O_String.h"

#include <string>
#include <vector>

class MarkProbeMessage final : public X_MessageTemplate<MarkProbeMessage, X_Message, "TEST_Mark", "%s">
{
public:
    const std::os& getText() const { return m_text; }
    X_MESSAGE_ARGUMENTS(&MarkProbeMessage::m_text)

private:
    std::os m_text;
};

class MarkProbe
{
public:
    explicit MarkProbe(const char* objectName);
    ~MarkProbe();
    MarkProbe(const MarkProbe&) = delete;
    MarkProbe& operator=(const MarkProbe&) = delete;

    void onMark(const MarkProbeMessage& message) { marks.emplace_back(message.getText().c_str()); }
    // How often the text came.
    int count(const std::string& mark) const;

    std::vector<std::string> marks;

private:
    X_ObjectID m_id;
};
