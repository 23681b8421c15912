/*
 * Checks raising, wrapping and reading exceptions that are thrown as pointers to one static object
 * per class. Because raising a class again reuses its object, the text seen through an older
 * pointer changes with it, and much of what is tested follows from that. Wrapping adds a place in
 * front of a message while the cause keeps the innermost text. The remaining tests cover texts
 * longer than the buffer and texts that contain percent signs.
 */
#include "O_Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
class T_WidgetException : public O_Exception
{
};
// This class and the next are siblings under one base, so a test can tell which was thrown and
// still catch both through T_WidgetException.
class T_WidgetException_Broken final : public T_WidgetException
{
};
class T_WidgetException_Missing final : public T_WidgetException
{
};

TEST(OExceptionTest, derivedExceptionIsCaughtByBasePointerWithItsFormattedText)
{
    try {
        O_Exception::raise<T_WidgetException_Broken>("%s: value %d out of range", "data/widgets.txt", 42);
        FAIL() << "raise returned";
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(), "data/widgets.txt: value 42 out of range");
        EXPECT_NE(dynamic_cast<T_WidgetException_Broken*>(e), nullptr);
        EXPECT_EQ(dynamic_cast<T_WidgetException_Missing*>(e), nullptr);
    }
}

TEST(OExceptionTest, eachClassThrowsItsOneStaticInstance)
{
    O_Exception* first = nullptr;
    O_Exception* second = nullptr;
    try {
        O_Exception::raise<T_WidgetException_Missing>("first");
    } catch (T_WidgetException* e) {
        first = e;
    }
    try {
        O_Exception::raise<T_WidgetException_Missing>("second");
    } catch (T_WidgetException* e) {
        second = e;
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, &O_Exception::instance<T_WidgetException_Missing>());
    // Delete must not free a static instance.
    first->Delete();
    // Both pointers lead to the same object, so the text "first" is gone; code that needs an
    // earlier message must copy it before the class is raised again.
    EXPECT_STREQ(second->getErrorMessage(), "second");
}

TEST(OExceptionTest, aWrapperMayFormatFromItsOwnText)
{
    try {
        try {
            O_Exception::raise<T_WidgetException_Broken>("inner %s", "cause");
        } catch (T_WidgetException_Broken* e) {
            // The argument points into the text of the very object being raised, so the new text
            // must be fully formatted before the old one is overwritten.
            O_Exception::raise<T_WidgetException_Broken>("outer: %s (line %d)", e->getErrorMessage(), 7);
        }
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(), "outer: inner cause (line 7)");
    }
}

TEST(OExceptionTest, nestedThrowOfAnotherClassLeavesTheFirstTextAlone)
{
    try {
        O_Exception::raise<T_WidgetException_Broken>("kept");
    } catch (O_Exception* outer) {
        try {
            // Raised while the outer exception is still being handled; its own static object takes
            // the text, so "kept" survives.
            O_Exception::raise<T_WidgetException_Missing>("other");
        } catch (O_Exception*) {
        }
        EXPECT_STREQ(outer->getErrorMessage(), "kept");
    }
}

// A reader's refusal wrapped by the chunks around it, each adding where it was found: the cause stays what the
// innermost reader said, through wrappers of its own class and others, and even where the whole text was cut.
TEST(OExceptionTest, aChainOfWrappersKeepsTheInnermostTextAsItsCause)
{
    // Long enough to fill the whole text, so the cause cannot be recovered from the message and
    // must be stored apart from it.
    const std::string longPlace(3000, 'p');
    struct Row
    {
        const char* name;
        std::vector<std::string> places; // outermost last; each wraps the one before it
        bool sameClass;
    };
    const Row rows[] = {
        {"no wrapper", {}, false},
        {"one wrapper of another class", {"slot1.sav: weapon chunk at byte 40"}, false},
        {"two wrappers of the refusal's own class",
         {"slot1.sav: weapon chunk at byte 40", "slot1.sav: character chunk at byte 12"},
         true},
        {"a wrapper whose text is cut before the cause", {longPlace}, true},
    };
    const std::string cause = "slot1.sav: weapon chunk: ammunition at byte 52 holds -3, expected 0 to 999";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string expected = cause;
        try {
            try {
                O_Exception::raise<T_WidgetException_Broken>("%s", cause.c_str());
            } catch (O_Exception* e) {
                for (const std::string& place : row.places) {
                    // Built in the same order as the wrappers: each place goes in front of what
                    // was there, so the last one in the row ends up first.
                    expected = place + ", cannot be read: " + expected;
                    try {
                        if (row.sameClass) {
                            // raiseWrapping does not return, so the call below it is reached only
                            // when sameClass is false.
                            O_Exception::raiseWrapping<T_WidgetException_Broken>(*e, "%s, cannot be read: %s",
                                                                                 place.c_str(), e->getErrorMessage());
                        }
                        O_Exception::raiseWrapping<T_WidgetException_Missing>(*e, "%s, cannot be read: %s",
                                                                              place.c_str(), e->getErrorMessage());
                    } catch (O_Exception* wrapped) {
                        // The next place wraps this exception rather than the first one, which
                        // makes a chain. With sameClass set it is the same object again, and its
                        // cause must survive being wrapped by itself.
                        e = wrapped;
                    }
                }
                throw e;
            }
        } catch (O_Exception* e) {
            // One character of kMaxText goes to the terminator; substr leaves a shorter text
            // whole.
            EXPECT_EQ(e->getErrorMessage(), expected.substr(0, O_Exception::kMaxText - 1));
            EXPECT_EQ(e->getCause(), cause);
        }
    }
}

// A cause belongs to the text it came with: an exception raised or given a text afresh is its own cause again, and
// a cause kept aside is put back with its text.
TEST(OExceptionTest, aFreshTextIsItsOwnCauseAndAKeptCauseIsPutBack)
{
    O_Exception& e = O_Exception::instance<T_WidgetException_Broken>();
    // Puts the object into a known wrapped state, with text "outer: inner" and cause "inner". It
    // is called again before each step because the step before has replaced the cause.
    const auto wrapped = [&e] {
        try {
            O_Exception::raise<T_WidgetException_Missing>("inner");
        } catch (O_Exception* inner) {
            try {
                O_Exception::raiseWrapping<T_WidgetException_Broken>(*inner, "outer: %s", inner->getErrorMessage());
            } catch (O_Exception*) {
            }
        }
        EXPECT_STREQ(e.getCause(), "inner");
    };
    wrapped();
    try {
        O_Exception::raise<T_WidgetException_Broken>("raised afresh");
    } catch (O_Exception*) {
    }
    EXPECT_STREQ(e.getCause(), "raised afresh");
    wrapped();
    e.setErrorText("given a text");
    EXPECT_STREQ(e.getCause(), "given a text");
    wrapped();
    // Copies are needed, since the returned pointers lead into the object whose text is about to
    // be overwritten.
    const std::string text = e.getErrorMessage();
    const std::string cause = e.getCause();
    e.setErrorText("overwritten while reading something back");
    e.setErrorText(text.c_str());
    // The cause must be set after the text: setErrorText makes the text its own cause and would
    // wipe a cause set earlier.
    e.setCause(cause.c_str());
    EXPECT_STREQ(e.getErrorMessage(), "outer: inner");
    EXPECT_STREQ(e.getCause(), "inner");
}

TEST(OExceptionTest, overlongTextsAreCutAndTerminated)
{
    const std::string longName(5000, 'x');
    try {
        O_Exception::raise<T_WidgetException_Broken>("%s", longName.c_str());
    } catch (O_Exception* e) {
        EXPECT_EQ(std::strlen(e->getErrorMessage()), O_Exception::kMaxText - 1);
        char small[8];
        EXPECT_TRUE(e->GetErrorMessage(small, sizeof small));
        // Eight bytes hold seven characters and the terminator.
        EXPECT_STREQ(small, "xxxxxxx");
    }
}

TEST(OExceptionTest, raiseTextTakesPercentSignsLiterally)
{
    try {
        // Passed through as a format, %s would read an argument that does not exist and the last
        // percent sign would be an incomplete conversion.
        O_Exception::raiseText<T_WidgetException_Broken>("level %s 100%");
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(), "level %s 100%");
    }
}
} // namespace
