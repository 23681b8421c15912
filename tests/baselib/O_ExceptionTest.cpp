#include "O_Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
class T_WidgetException : public O_Exception
{
};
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
    EXPECT_STREQ(second->getErrorMessage(), "second");
}

TEST(OExceptionTest, aWrapperMayFormatFromItsOwnText)
{
    try {
        try {
            O_Exception::raise<T_WidgetException_Broken>("inner %s", "cause");
        } catch (T_WidgetException_Broken* e) {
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
            O_Exception::raise<T_WidgetException_Missing>("other");
        } catch (O_Exception*) {
        }
        EXPECT_STREQ(outer->getErrorMessage(), "kept");
    }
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
        EXPECT_STREQ(small, "xxxxxxx");
    }
}

TEST(OExceptionTest, raiseTextTakesPercentSignsLiterally)
{
    try {
        O_Exception::raiseText<T_WidgetException_Broken>("level %s 100%");
    } catch (O_Exception* e) {
        EXPECT_STREQ(e->getErrorMessage(), "level %s 100%");
    }
}
} // namespace
