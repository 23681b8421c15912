#pragma once

// The words the console's command line knows: the colour-keyed words (every message name, every alias name and
// the "commandcomplete" words of console.txt), the aliases with their definitions, and Tab completion over the
// words. Filled while the console starts and unchanged afterwards, so a completion in progress stays valid from
// one press to the next. Words are kept lower-cased (ASCII) in ascending order, the order of completion and of
// the help listing.

#include "O_String.h"

#include <map>
#include <optional>
#include <string_view>
#include <vector>

class X_ConsoleWords
{
public:
    // Message names, which completion finishes with an argument list; kind 0 is every other word.
    static constexpr int kMessageName = 1;

    struct Completion
    {
        std::os text;
        int cursor;
    };

    // The script's name opens every error text.
    explicit X_ConsoleWords(std::os scriptName) : m_scriptName(std::move(scriptName)) {}

    // Throws X_ScrollingTextWindowException_KnownWordAlreadyDefined, naming the word as given.
    void addKnownWord(std::string_view word, int kind);
    // The name becomes a word of kind 0 as well, so a name given twice throws as addKnownWord does.
    void addAlias(std::string_view name, std::string_view definition);
    // Throws X_ScrollingTextWindowException_IllegalAliasDefinition for the first alias, in name order, whose
    // expansion meets an alias a second time (itself included).
    void checkAliases() const;

    // Letter case is ignored.
    bool isAlias(std::string_view token) const;
    bool isKnownWord(std::string_view token) const;
    const std::map<std::os, std::os>& getAliases() const { return m_aliases; }

    // Appends the tokens to out with every alias replaced by its definition's tokens, again expanded. The loop
    // check at loading guarantees the end.
    void expand(const std::vector<std::os>& tokens, std::vector<std::os>& out) const;

    // Tab (forward) or Shift+Tab on a command line with its cursor: the line with the word before the cursor
    // completed, or none when nothing changes. A first press takes the word to complete from the line; further
    // presses step through the words that begin with it, wrapping at either end.
    std::optional<Completion> complete(const std::os& text, int cursor, bool forward, bool firstPress);

private:
    using WordMap = std::map<std::os, int>;

    void checkAlias(const std::os& alias, std::vector<std::os>& met) const;
    WordMap::const_iterator lastBeginningWithPrefix() const;

    std::os m_scriptName;
    WordMap m_words;
    std::map<std::os, std::os> m_aliases;
    bool m_completing = false;
    WordMap::const_iterator m_completion;
    std::os m_prefix;
    std::os m_head; // the line in front of the word being completed
};
