/*
 * Checks how lines such as Gate->T_Ping(1); become X_Message objects, and which exception and text
 * a bad line yields. The scanner tests pass argument text and a format straight to scanArguments,
 * driven by a table that gives either the value read or the kind of failure. The fixture tests go
 * through the line parser, with one receiver known by a global name and another reached by class
 * and number or through a local name table. A parsed message belongs to the caller, who hands it
 * back with release. Errors are thrown as pointers, so the handlers catch pointer types.
 */
#include "messages/X_Message.h"

#include "messages/X_MessageAllocator.h"
#include "messages/X_MessageException.h"
#include "messages/X_MessageNameTable.h"
#include "messages/X_MessageRegistration.h"
#include "messages/X_ObjectIDImplementation.h"
#include "tests/messages/MessageTestClasses.h"

#include "O_String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {
// None marks a row that has to read a value; the other values stand for one exception class each,
// and classify does the matching.
enum class Failure
{
    None,
    Generic,
    InvalidCommandFormat,
    UnsupportedType,
    StringDoesntEnd,
};

// A row either succeeds, with Failure::None and a printed value, or fails, with nullptr as the
// value and a fragment of the error text. For example "%f" with "50%" expects "0.5", because the
// percent sign divides the number by a hundred.
struct ScanRow
{
    const char* name;
    // The last two characters choose the destination type in scanOne, so a conversion has to end
    // the format: "0x%x" works because its prefix stands in front.
    const char* format;
    const char* text;
    const char* expected; // the value read, printed; ignored when the row fails
    Failure failure;
    const char* fragment; // a piece the error text must hold
};

// One conversion per row (the last one of the format decides the destination).
constexpr ScanRow kScanRows[] = {
    {"decimal", "%d", "42", "42", Failure::None, ""},
    {"negative", "%i", "-7", "-7", Failure::None, ""},
    {"plus sign", "%d", "+5", "5", Failure::None, ""},
    {"blanks inside are removed", "%d", " 4 2 ", "42", Failure::None, ""},
    {"digits then letters", "%d", "12abc", "12", Failure::None, ""},
    {"yes", "%d", "yes", "1", Failure::None, ""},
    {"OFF in capitals", "%i", "OFF", "0", Failure::None, ""},
    {"true", "%u", "true", "1", Failure::None, ""},
    {"largest int", "%d", "2147483647", "2147483647", Failure::None, ""},
    {"unsigned beyond int", "%u", "4000000000", "4000000000", Failure::None, ""},
    {"float", "%f", "1.5", "1.5", Failure::None, ""},
    {"float exponent", "%f", "-2e3", "-2000", Failure::None, ""},
    {"percent scales", "%f", "50%", "0.5", Failure::None, ""},
    {"float run consumed past the number", "%f", "1.5e", "1.5", Failure::None, ""},
    {"hex with prefix", "0x%x", "0x1f", "31", Failure::None, ""},
    {"hex", "%x", "ff", "255", Failure::None, ""},
    {"character", "%c", "Z", "Z", Failure::None, ""},
    {"string", "%s", "plain", "plain", Failure::None, ""},
    {"unquoted string loses blanks", "%s", " a b ", "ab", Failure::None, ""},
    {"quoted string keeps commas and blanks", "%s", "\"a, b\"", "a, b", Failure::None, ""},
    {"quotes mid-word", "%s", "x\" y\"z", "x yz", Failure::None, ""},
    {"empty quoted string", "%s", "\"\"", "", Failure::None, ""},
    {"no arguments", "", " ", "", Failure::None, ""},
    {"empty int", "%d", "", nullptr, Failure::Generic, "parameter 1"},
    {"word that is no number", "%d", "maybe", nullptr, Failure::Generic, "'maybe'"},
    {"int out of range", "%d", "2147483648", nullptr, Failure::Generic, "parameter 1"},
    {"unsigned out of range", "%u", "4294967296", nullptr, Failure::Generic, "parameter 1"},
    {"float without digits", "%f", ".", nullptr, Failure::Generic, "parameter 1"},
    {"float out of range", "%f", "1e99", nullptr, Failure::Generic, "parameter 1"},
    {"upper-case hex", "0x%x", "0xFF", nullptr, Failure::Generic, "parameter 1"},
    {"hex beyond 32 bits", "%x", "100000000", nullptr, Failure::Generic, "parameter 1"},
    {"no character", "%c", "", nullptr, Failure::Generic, "parameter 1"},
    {"empty string must be quoted", "%s", "", nullptr, Failure::Generic, "parameter 1"},
    {"text left over", "%s", "a,b", nullptr, Failure::Generic, "Check parameter 2"},
    {"arguments for none", "", "x", nullptr, Failure::Generic, "format string ''"},
    {"odd quotes", "%s", "\"abc", nullptr, Failure::StringDoesntEnd, "'\"abc'"},
    {"unknown conversion", "%q", "1", nullptr, Failure::UnsupportedType, "'%q'"},
    {"double percent is no literal", "%%", "%", nullptr, Failure::UnsupportedType, "'%%'"},
    {"separator missing", "%d;%d", "1,2", nullptr, Failure::InvalidCommandFormat, "at parameter 2"},
};

// The caller catches the base class pointer, so the kind has to be found from the object's dynamic
// type. A further kind of failure needs an enum value and a cast here before a row can expect it.
Failure classify(X_MessageParsingException* e)
{
    if (dynamic_cast<X_MessageParsingException_Generic*>(e)) {
        return Failure::Generic;
    }
    if (dynamic_cast<X_MessageParsingException_InvalidCommandFormat*>(e)) {
        return Failure::InvalidCommandFormat;
    }
    if (dynamic_cast<X_MessageParsingException_UnsupportedType*>(e)) {
        return Failure::UnsupportedType;
    }
    if (dynamic_cast<X_MessageParsingException_StringDoesntEnd*>(e)) {
        return Failure::StringDoesntEnd;
    }
    return Failure::None;
}

// Scans into a destination of the type the format's last conversion takes and prints the result.
std::string scanOne(const char* format, const char* text)
{
    const std::size_t length = std::strlen(format);
    // Looks for a percent sign in the next to last place: "0x%x" gives 'x', "%%" gives '%' and an
    // empty format gives 0. The length is tested first because length - 2 would wrap round for
    // shorter strings.
    const char letter = length >= 2 && format[length - 2] == '%' ? format[length - 1] : 0;
    char printed[300];
    int i = 0, j = 0;
    unsigned u = 0, v = 0;
    float f = 0.0f;
    char c = 0;
    char s[256];
    switch (letter) {
    case 'd':
    case 'i':
        // The semicolon picks out "%d;%d", the table's format with two conversions, which needs a
        // second destination.
        if (std::strchr(format, ';')) {
            X_Message::scanArguments(text, format, &i, &j);
        } else {
            X_Message::scanArguments(text, format, &i);
        }
        return std::to_string(i);
    case 'u':
    case 'x':
        // Hex shares the unsigned destination and is printed in decimal, so "0x1f" comes back as
        // "31". 4000000000 fits here but not in an int.
        X_Message::scanArguments(text, format, &u);
        return std::to_string(u);
    case 'f':
        X_Message::scanArguments(text, format, &f);
        // %g leaves out trailing zeros, so -2e3 prints as "-2000" and 50% as "0.5", the way the
        // table spells them.
        std::snprintf(printed, sizeof printed, "%g", f);
        return printed;
    case 'c':
        X_Message::scanArguments(text, format, X_MessageScanTarget::character(&c));
        return std::string(1, c);
    case 's':
        X_Message::scanArguments(text, format, s);
        return s;
    default:
        (void)v;
        // Reached with no destination by the empty format, which reads nothing and yields "", and
        // by "%q" and "%%", whose rows expect an exception before the return.
        X_Message::scanArguments(text, format);
        return "";
    }
}

TEST(XMessageScannerTest, everyConversionReadsOrRefusesAsTheTableSays)
{
    for (const ScanRow& row : kScanRows) {
        // Puts the row's name into failure output; the source line alone would be the same for the
        // whole table.
        SCOPED_TRACE(row.name);
        try {
            const std::string value = scanOne(row.format, row.text);
            EXPECT_EQ(row.failure, Failure::None) << "read " << value;
            // Rows meant to fail hold nullptr in expected, and comparing a std::string with a null
            // pointer is undefined. A scan that succeeds by mistake is therefore reported by the
            // check above and goes no further.
            if (row.failure == Failure::None) {
                EXPECT_EQ(value, row.expected);
            }
        } catch (X_MessageParsingException* e) {
            EXPECT_EQ(classify(e), row.failure) << e->getErrorMessage();
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        }
    }
}

// Blanks outside quotes are dropped before the numbers are read, so "60 1.5" turns into "601.5"
// and the first %f takes it whole. Nothing is left to match the comma, hence the error at
// parameter 2, which shows text and format without their blanks.
TEST(XMessageScannerTest, blanksBetweenNumbersJoinThemBeforeTheCommaIsMissed)
{
    float fov = 0.0f, speed = 0.0f;
    X_Message::scanArguments(" 60 , 1.5 ", "%f, %f", &fov, &speed);
    EXPECT_FLOAT_EQ(fov, 60.0f);
    EXPECT_FLOAT_EQ(speed, 1.5f);
    try {
        X_Message::scanArguments("60 1.5", "%f, %f", &fov, &speed);
        ADD_FAILURE() << "read " << fov;
    } catch (X_MessageParsingException_InvalidCommandFormat* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Argument list '601.5' doesn't match formatting in '%f,%f' at parameter 2");
    }
    // Destinations are written as the scan proceeds and are not restored on failure, so a caller
    // can't count on old values after an exception.
    EXPECT_FLOAT_EQ(fov, 601.5f) << "the first parameter was read before the second failed";
}

// The character that follows %s in the format ends the string: from "door:3" the buffer gets
// "door", the colon is matched, and %d reads 3.
TEST(XMessageScannerTest, aStringEndsAtTheFormatCharacterAfterIt)
{
    char name[16];
    int n = 0;
    X_Message::scanArguments("door:3", "%s:%d", name, &n);
    EXPECT_STREQ(name, "door");
    EXPECT_EQ(n, 3);
}

// The objects script lines address in these tests.
class XMessageParserTest : public ::testing::Test
{
protected:
    MessageTestReceiver m_gate{"Gate"};
    // Has no global name, so lines reach it by class and number or through a name bound in
    // m_names.
    MessageTestReceiver m_other;
    // Starts empty in each test, since gtest builds a new fixture object for every TEST_F.
    X_MessageNameTable m_names;

    std::string receiverText(const X_Message& m) const { return m.getReceiverID().describe(); }
};

// The numbers are taken from the live object because they are assigned at run time. With class 12
// and object 3 the lines would read "messagetestRECEIVER : 3->T_Ping(1);" and "12:3->T_Ping(1);".
// Neither letter case nor blanks around the colon affect the lookup.
TEST_F(XMessageParserTest, eachReceiverFormAddressesItsObject)
{
    const int classID = m_other.getObjectID().getClassID();
    const int number = m_other.getObjectID().getObjectNumber();
    m_names.bind(m_other.getObjectID(), "This");
    const std::string byClass = "messagetestRECEIVER : " + std::to_string(number) + "->T_Ping(1);";
    const std::string byClassID = std::to_string(classID) + ":" + std::to_string(number) + "->T_Ping(1);";
    const struct
    {
        const char* name;
        std::string line;
        X_ObjectID expected;
    } rows[] = {
        {"global name, any case", "gATE->T_Ping(1);", m_gate.getObjectID()},
        {"class name and number", byClass, m_other.getObjectID()},
        {"class ID and number", byClassID, m_other.getObjectID()},
        {"local name", "this->T_Ping(1);", m_other.getObjectID()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        X_Message* m = X_Message::parseWithNames(row.line.c_str(), m_names);
        EXPECT_EQ(m->getReceiverID(), row.expected);
        EXPECT_EQ(static_cast<MessageTestPing*>(m)->getValue(), 1);
        // The parser gives the message to its caller; without this call it would stay counted as
        // used in its allocator.
        X_Message::release(m);
    }
}

TEST_F(XMessageParserTest, aLocalNameWinsOverTheGlobalNameSpelledTheSame)
{
    // The local table is consulted before the global names, so "Gate" means m_other here although
    // m_gate holds that name globally.
    m_names.bind(m_other.getObjectID(), "gate");
    X_Message* m = X_Message::parseWithNames("Gate->T_Ping(2);", m_names);
    EXPECT_EQ(m->getReceiverID(), m_other.getObjectID());
    X_Message::release(m);
}

TEST_F(XMessageParserTest, whiteSpaceAroundEveryPartIsIgnored)
{
    X_Message* m = X_Message::parseText(" \t Gate \n-> \r T_Mixed \t ( 1 , 2 , 3 , 0x4 , 0 , c , \"s t\" , b )\n ; \t");
    // ASSERT leaves the test at once when the type is wrong, so the static_cast below is not
    // reached with another message class.
    ASSERT_NE(dynamic_cast<MessageTestMixed*>(m), nullptr);
    const auto& mixed = static_cast<MessageTestMixed&>(*m);
    EXPECT_EQ(mixed.m_string, "s t");
    EXPECT_STREQ(mixed.m_buffer, "b");
    X_Message::release(m);

    m = X_Message::parseText("gate->t_quiet(  );");
    EXPECT_STREQ(m->getName(), "T_Quiet") << "the message name in any case; an empty argument list";
    X_Message::release(m);
}

// The exception class is not part of the row: expectLineErrors takes it as a template argument,
// and the escaping test catches the O_Exception base.
struct LineError
{
    const char* name;
    const char* line;
    const char* fragment;
};

// Parses each line and demands an exception of class E whose text holds the fragment. A wrong
// outcome is recorded under the row's name and the loop goes on, so one bad row doesn't hide the
// others.
template <class E> void expectLineErrors(std::initializer_list<LineError> rows)
{
    // Taken before the first row, because the closing check compares against this level and not
    // against zero.
    const int used = X_MessageRegistry::find("T_Ping")->allocator->getUsedCount();
    for (const LineError& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            // Releasing the result directly means that a line which parses by mistake still gives
            // its message back before the failure is recorded.
            X_Message::release(X_Message::parseText(row.line));
            ADD_FAILURE() << "parsed";
        } catch (E* e) {
            EXPECT_NE(std::string(e->getErrorMessage()).find(row.fragment), std::string::npos) << e->getErrorMessage();
        } catch (O_Exception* e) {
            // Handlers are tried in order, so this one receives just the exceptions that are not
            // an E.
            ADD_FAILURE() << "another exception: " << e->getErrorMessage();
        }
    }
    EXPECT_EQ(X_MessageRegistry::find("T_Ping")->allocator->getUsedCount(), used) << "failed parses leave nothing";
}

TEST_F(XMessageParserTest, eachKindOfBadLineHasItsError)
{
    // Apart from white space the semicolon must come last. The error repeats the line unstripped,
    // which is why three blanks appear between the quotes.
    expectLineErrors<X_MessageParsingException_SemicolonMissing>({
        {"no semicolon", "Gate->T_Ping(1)", "('Gate->T_Ping(1)')"},
        {"blanks only", "   ", "('   ')"},
        {"semicolon not last", "Gate->T_Ping(1); x", "('Gate->T_Ping(1); x')"},
    });
    expectLineErrors<X_MessageParsingException_UnknownReceiverName>({
        {"unknown name", "Nobody->T_Ping(1);", "Receiver name 'Nobody' couldn't be found"},
    });
    // A colon makes the receiver a class and object pair. "NoClass:1" fails on its class part,
    // while a known class with "x" behind the colon fails on its object part.
    expectLineErrors<X_MessageParsingException_UnknownReceiverClass>({
        {"unknown class", "NoClass:1->T_Ping(1);", "Receiver class in 'NoClass:1' couldn't be found"},
    });
    expectLineErrors<X_MessageParsingException_UnknownReceiverObject>({
        {"number part no number", "MessageTestReceiver:x->T_Ping(1);", "Receiver object in 'MessageTestReceiver:x'"},
    });
    // The class name is known, but the class has no record for T_Quiet. The fixture creates no
    // object of that class, so the refusal doesn't depend on a live receiver.
    expectLineErrors<X_MessageParsingException_UncompatibleReceiverClass>({
        {"class without the message", "MessageTestOtherReceiver:0->T_Quiet();",
         "Receiver 'MessageTestOtherReceiver:0'"},
    });
    // Names must match in full: neither T_Pin nor T_PingX is taken for T_Ping. A missing closing
    // parenthesis is reported as an unknown command too.
    expectLineErrors<X_MessageParsingException_UnknownCommand>({
        {"unknown message", "Gate->T_Pong(1);", "Unknown command 'T_Pong(1)'"},
        {"no closing parenthesis", "Gate->T_Ping(1;", "Unknown command 'T_Ping(1'"},
        {"a prefix of a name", "Gate->T_Pin(1);", "Unknown command"},
        {"longer than a name", "Gate->T_PingX(1);", "Unknown command"},
    });
    expectLineErrors<X_MessageParsingException_Generic>({
        {"argument of the wrong kind", "Gate->T_Ping(one);", "Unable to parse 'one' with format string '%d'"},
    });
    expectLineErrors<X_MessageException_NotBroadcast>({
        {"no receiver", "T_Ping(1);", "Message \"T_Ping\" is not meant to be broadcast"},
    });
    // The argument is a valid %d, so the scan accepts -3; the refusal comes afterwards from the
    // receiver's own check.
    expectLineErrors<X_MessageCheckSyntaxException>({
        {"the receiver's check refuses", "Gate->T_Ping(-3);", "no negative value, got -3"},
    });
}

// Puts a raw escape character (0x1b) into different parts of a line and into the sender's name.
// The error must show it as the four characters \x1b, because a terminal printing the raw sequence
// would act on it.
TEST_F(XMessageParserTest, aBadLineIsRepeatedEscapedInItsError)
{
    const LineError rows[] = {
        {"unknown name", "Bad\x1b[2J->T_Ping(1);", "Receiver name 'Bad\\x1b[2J' couldn't be found"},
        {"unknown class", "Bad\x1b[2J:1->T_Ping(1);", "Receiver class in 'Bad\\x1b[2J:1' couldn't be found"},
        {"number part no number", "MessageTestReceiver:\x1b[2J->T_Ping(1);",
         "Receiver object in 'MessageTestReceiver:\\x1b[2J' couldn't be found"},
        {"no semicolon", "Gate->T_Ping(1)\x1b[2J", "('Gate->T_Ping(1)\\x1b[2J')"},
        {"unknown message", "Gate->T_Pong\x1b[2J(1);", "Unknown command 'T_Pong\\x1b[2J(1)'"},
        {"argument of the wrong kind", "Gate->T_Ping(\x1b[2J);", "Unable to parse '\\x1b[2J' with format string"},
        {"argument list off its format", "Gate->T_Mixed(1;\x1b[2J);", "Argument list '1;\\x1b[2J' doesn't match"},
        {"string not closed", "Gate->T_Text(\"\x1b[2J);", "String inside argument list '\"\\x1b[2J' doesn't end"},
    };
    for (const LineError& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            X_Message::release(X_Message::parseOrReport(row.line, "Bad\x1b[2J"));
            ADD_FAILURE() << "parsed";
        } catch (O_Exception* e) {
            const std::string text = e->getErrorMessage();
            // rfind with start position 0 can match just at the beginning, so this is a prefix
            // test: the wrapper's text with line and sender comes first, the specific error after
            // it.
            EXPECT_EQ(text.rfind("Parsing message \"" + o_printable(row.line) + "\"\nby \"Bad\\x1b[2J\"", 0), 0u)
                << text;
            EXPECT_NE(text.find(row.fragment), std::string::npos) << text;
            EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        }
    }
}

// A message with an empty argument format whose one difference is that it refuses to be addressed.
class MessageTestIndirect final : public X_MessageTemplate<MessageTestIndirect, X_Message, "T_Indirect", "">
{
public:
    bool isDirectlySendable() const override { return false; }
};

TEST_F(XMessageParserTest, aMessageThatIsNotDirectlySendableCannotBeAddressed)
{
    MessageTestIndirect indirect;
    try {
        // The refusal comes as soon as a receiver is set, before anything is sent.
        indirect.setReceiver(m_gate.getObjectID());
        ADD_FAILURE() << "addressed";
    } catch (X_MessageException_NotDirectlySent* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Message \"T_Indirect\" is not meant to be directly sent");
    }
}

// The check runs exactly once while the line is parsed; nothing is sent here. The difference is
// compared, so earlier checks on m_gate would not matter.
TEST_F(XMessageParserTest, theReceiversCheckRunsWhenTheLineIsParsed)
{
    const int checks = m_gate.m_checks;
    X_Message::release(X_Message::parseText("Gate->T_Ping(3);"));
    EXPECT_EQ(m_gate.m_checks, checks + 1);
}

// parseOrReport replaces the specific exception by X_MessageException_General and keeps the
// original text behind the line and the sender.
TEST_F(XMessageParserTest, reportedErrorsNameTheLineAndTheSender)
{
    try {
        X_Message::release(X_Message::parseOrReport("Nobody->T_Ping(1);", "X_MenuLine"));
        ADD_FAILURE() << "parsed";
    } catch (X_MessageException_General* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Parsing message \"Nobody->T_Ping(1);\"\nby \"X_MenuLine\" caused following "
                                           "error:\n\nReceiver name 'Nobody' couldn't be found");
    }
    try {
        // A null sender drops the 'by "..."' part but keeps the line break and the blank. "this"
        // is not bound in m_names, yet the error is about the semicolon, so that is tested before
        // the receiver is looked up.
        X_Message::release(X_Message::parseOrReportWithNames("this->T_Ping(1)", m_names, nullptr));
        ADD_FAILURE() << "parsed";
    } catch (X_MessageException_General* e) {
        EXPECT_STREQ(e->getErrorMessage(), "Parsing message \"this->T_Ping(1)\"\n caused following error:\n\n"
                                           "Commands must end with a semicolon character ('this->T_Ping(1)')");
    }
}

// A command is the part of a line behind the arrow: it has neither receiver nor semicolon, and the
// message comes back without a receiver record.
TEST_F(XMessageParserTest, createFromCommandMakesAMessageWithoutReceiver)
{
    X_Message* m = X_Message::createFromCommand("  t_text ( \"with blanks\" )  ");
    EXPECT_STREQ(m->getName(), "T_Text");
    EXPECT_EQ(static_cast<MessageTestText*>(m)->getText(), "with blanks");
    EXPECT_EQ(m->getReceiverRecord(), nullptr);
    X_Message::release(m);

    m = X_Message::createFromCommand("T_Quiet( )");
    EXPECT_STREQ(m->getName(), "T_Quiet");
    X_Message::release(m);
    // An empty list suits T_Quiet, whose format takes nothing, but leaves %d without a number.
    // Should the call succeed by mistake, release still takes the message back.
    EXPECT_THROW(X_Message::release(X_Message::createFromCommand("T_Ping()")), X_MessageParsingException_Generic*)
        << "an empty list does not fit \"%d\"";
}

// A string too long for its parameter makes the line fail instead of being cut short, and the
// report names both the line and the parameter.
TEST_F(XMessageParserTest, anOverlongStringArgumentRefusesTheLine)
{
    try {
        X_Message::release(X_Message::parseOrReport("Gate->T_Text(\"a text of twenty chars\");", "Trigger_7"));
        ADD_FAILURE() << "parsed";
    } catch (X_MessageException_General* e) {
        const std::string text = e->getErrorMessage();
        EXPECT_NE(text.find("Gate->T_Text(\"a text of twenty chars\");"), std::string::npos) << text;
        EXPECT_NE(text.find("Check parameter 1"), std::string::npos) << text;
    }
}
} // namespace
