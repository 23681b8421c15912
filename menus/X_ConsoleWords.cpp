/*
 * Keeps known words and aliases in two maps under lower-cased names, and works on them by lookup.
 * addAlias enters each name in both maps, so the two cannot disagree. checkAliases has to pass
 * before expand is used, since expand follows definitions recursively with no guard of its own.
 * complete remembers the line's head, the prefix and its place in the word map, and answers the
 * following presses from these rather than from the line.
 */
#include "menus/X_ConsoleWords.h"

#include "menus/X_ConsoleTokenizer.h"
#include "menus/X_ScrollingTextWindowException.h"

#include "O_String.h"

#include <algorithm>

namespace {
// A word shorter than the prefix does not match; an empty prefix matches every word.
bool beginsWith(const std::os& word, const std::os& prefix)
{
    return word.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

void X_ConsoleWords::addKnownWord(std::string_view word, int kind)
{
    // emplace leaves an existing entry alone, so a refused word keeps its first kind.
    if (!m_words.emplace(o_strlower(word), kind).second) {
        O_Exception::raise<X_ScrollingTextWindowException_KnownWordAlreadyDefined>(
            "%s: X_ScrollingTextWindow: Word '%s' is already defined as a color-keyed word.", m_scriptName.c_str(),
            o_printable(word).c_str());
    }
}

void X_ConsoleWords::addAlias(std::string_view name, std::string_view definition)
{
    // Goes first, so that a duplicate throws before m_aliases is touched.
    addKnownWord(name, 0);
    m_aliases.emplace(o_strlower(name), definition);
}

void X_ConsoleWords::checkAliases() const
{
    for (const auto& [name, definition] : m_aliases) {
        // Each alias starts a fresh list that already holds its own name, which is how a
        // definition that names itself is caught.
        std::vector<std::os> met{name};
        checkAlias(name, met);
    }
}

// The names met only grow while one alias is checked, so an alias reached twice along any two paths is refused,
// not only one that reaches itself.
void X_ConsoleWords::checkAlias(const std::os& alias, std::vector<std::os>& met) const
{
    for (const std::os& token : X_ConsoleTokenizer::tokenize(m_aliases.at(alias))) {
        const std::os lower = o_strlower(token);
        if (!m_aliases.contains(lower)) {
            continue;
        }
        // With a defined as "b c", b as "c", and c an alias too, following b adds b and c to the
        // list; the c in a's own definition is then refused.
        if (std::find(met.begin(), met.end(), lower) != met.end()) {
            O_Exception::raise<X_ScrollingTextWindowException_IllegalAliasDefinition>(
                "%s: X_ScrollingTextWindow: Resolving alias \"%s\" causes a loop - alias used inside alias",
                m_scriptName.c_str(), o_printable(lower).c_str());
        }
        met.push_back(lower);
        checkAlias(lower, met);
    }
}

bool X_ConsoleWords::isAlias(std::string_view token) const
{
    return m_aliases.contains(o_strlower(token));
}

bool X_ConsoleWords::isKnownWord(std::string_view token) const
{
    return m_words.contains(o_strlower(token));
}

// Writes into one list through all levels of recursion. Blanks and unknown tokens pass through as
// typed, and a string constant is looked up with its quotes, so an alias name inside it is not
// replaced.
void X_ConsoleWords::expand(const std::vector<std::os>& tokens, std::vector<std::os>& out) const
{
    for (const std::os& token : tokens) {
        const auto alias = m_aliases.find(o_strlower(token));
        if (alias == m_aliases.end()) {
            out.push_back(token);
        } else {
            expand(X_ConsoleTokenizer::tokenize(alias->second), out);
        }
    }
}

X_ConsoleWords::WordMap::const_iterator X_ConsoleWords::lastBeginningWithPrefix() const
{
    auto last = m_words.end();
    // The words are sorted, so those with the prefix stand together from lower_bound on. With
    // none, the result is end().
    for (auto it = m_words.lower_bound(m_prefix); it != m_words.end() && beginsWith(it->first, m_prefix); ++it) {
        last = it;
    }
    return last;
}

std::optional<X_ConsoleWords::Completion> X_ConsoleWords::complete(const std::os& text, int cursor, bool forward,
                                                                   bool firstPress)
{
    if (m_words.empty()) {
        return std::nullopt;
    }
    if (firstPress || !m_completing) {
        const std::size_t at = std::min(static_cast<std::size_t>(std::max(cursor, 0)), text.size());
        const std::size_t blank = text.rfind(' ', at);
        const std::size_t arrow = text.rfind('>', at);
        std::size_t separator = std::string::npos;
        // The later of the last blank and the last '>' parts head from prefix: "say help" with the
        // cursor at its end, 8, has its blank at 3, so the head is "say " and the prefix "help".
        if (blank != std::string::npos && (arrow == std::string::npos || blank > arrow)) {
            separator = blank;
        } else if (arrow != std::string::npos) {
            separator = arrow;
        }
        if (separator == std::string::npos) {
            m_head.clear();
            m_prefix = o_strlower(text);
        } else {
            m_head = text.substr(0, separator + 1);
            m_prefix = separator == at ? std::os() : o_strlower(text.substr(separator + 1));
        }
        // The first word not below the prefix: if any word begins with the prefix, this is the
        // first that does.
        m_completion = m_words.lower_bound(m_prefix);
        m_completing = true;
    } else {
        bool wrap = false;
        if (forward) {
            // The first test keeps end() from being stepped on.
            wrap = m_completion == m_words.end() || ++m_completion == m_words.end();
        } else if (m_completion == m_words.begin()) {
            wrap = true; // stepping back from the first word goes round, as stepping on from the last does
        } else {
            --m_completion;
        }
        // wrap is tested first because m_completion may be end() here and must not be read.
        if (wrap || !beginsWith(m_completion->first, m_prefix)) {
            m_completion = forward ? m_words.upper_bound(m_prefix) : lastBeginningWithPrefix();
        }
    }
    if (m_completion == m_words.end() || !beginsWith(m_completion->first, m_prefix)) {
        return std::nullopt;
    }
    if (m_completion->second == kMessageName) {
        Completion completed{m_head + m_completion->first + "(  );", 0};
        // Puts the cursor between the two blanks of the argument list: "help(  );" has 9
        // characters, so the cursor is at 6.
        completed.cursor = static_cast<int>(completed.text.size()) - 3;
        return completed;
    }
    Completion completed{m_head + m_completion->first, 0};
    completed.cursor = static_cast<int>(completed.text.size());
    return completed;
}
