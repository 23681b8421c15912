/*
 * Looks up dialog texts by identifier in any letter case and raises an exception for an unknown
 * one.
 */
#include "Duskfall_DialogTexts.h"

#include "O_Compat.h"

namespace {
// Table keys must be lower case to be found: "OKButton" is looked up as "okbutton". Null counts as
// empty.
std::os lowerCase(const char* identifier)
{
    std::os key = identifier ? identifier : "";
    for (char& c : key) {
        c = static_cast<char>(o_asciiLower(static_cast<unsigned char>(c)));
    }
    return key;
}
} // namespace

const char* Duskfall_DialogTextBlock::getText(const char* identifier) const
{
    const auto it = m_table.find(lowerCase(identifier));
    if (it == m_table.end()) {
        O_Exception::raise<Duskfall_DialogTextsException_UndefinedStringIdentifier>(
            "Undefined string identifier \"%s\" in file \"%s\" block \"%s\"", identifier ? identifier : "",
            m_fileName.c_str(), m_label.c_str());
    }
    return it->second.c_str();
}

Duskfall_DialogTexts::Duskfall_DialogTexts() = default;

Duskfall_DialogTexts::~Duskfall_DialogTexts()
{
    m_loaded = false;
}
