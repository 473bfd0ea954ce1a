// The programs' shared command line: numbers read in their whole range (never wrapped or
// narrowed), the option table's parser with its operands and values, the usage it writes, and
// the excerpts messages quote.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/numbers.h"

namespace {

// The values a hostile command line tries on every numeric option, with what a whole number
// from 0 to 4294967295 and a decimal from 0 to 8 make of them (empty: refused).
struct Probe {
    const char* text;
    // A null pointer marks a refusal. An accepted value is kept as text, which the loop below
    // turns into a number, so "007" is paired with "7".
    const char* whole;
    const char* decimal;
};

}  // namespace

// Each probe goes through both parsers, as a whole number from 0 to 4294967295 and as a decimal
// from 0 to 8. The ends of long long and double follow one by one, because the ranges of the table
// do not reach them.
TEST(CliNumbers, EveryValueIsReadInItsWholeRange)
{
    const Probe probes[] = {
        {"4294967296", nullptr, nullptr},  // 2^32: wraps to 0 when narrowed
        {"4294967376", nullptr, nullptr},  // 2^32 + 80: wraps to 80
        {"18446744073709551616", nullptr, nullptr},
        {"99999999999999999999999", nullptr, nullptr},
        {"-1", nullptr, nullptr},
        {"1e30", nullptr, nullptr},
        {"1.5", nullptr, "1.5"},
        {"", nullptr, nullptr},
        {"4294967295", "4294967295", nullptr},
        {"0", "0", "0"},
        {"007", "7", "7"},
        {"8", "8", "8"},
        {"+3", nullptr, nullptr},
        {" 3", nullptr, nullptr},
        {"3 ", nullptr, nullptr},
        {"3x", nullptr, nullptr},
        {"0x10", nullptr, nullptr},
        {"-0", "0", "-0"},
        {".5", nullptr, "0.5"},
        {"5.", nullptr, "5"},
        {".", nullptr, nullptr},
        {"-", nullptr, nullptr},
        {"1e-1", nullptr, "0.1"},
        {"1e", nullptr, nullptr},
        {"1e400", nullptr, nullptr},
        {"inf", nullptr, nullptr},
        {"nan", nullptr, nullptr},
        {"8.0000001", nullptr, nullptr},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::string("\"") + p.text + "\"");
        // -42 lies outside both ranges, so a parser that wrote to its output before refusing would
        // be caught here.
        long long n = -42;
        EXPECT_EQ(p.whole != nullptr, cli::parseWhole(p.text, 0, 4294967295LL, &n));
        // For "007" the result must be 7. For "1.5", which is no whole number, n must still be
        // -42.
        EXPECT_EQ(p.whole ? std::stoll(p.whole) : -42, n) << "a refused value leaves the output";
        double x = -42;
        EXPECT_EQ(p.decimal != nullptr, cli::parseDecimal(p.text, 0, 8, &x));
        // Doubles are compared exactly: "1e-1" has to give the very double that std::stod makes of
        // "0.1". "-0" would also pass as 0, since the two zeros compare equal.
        EXPECT_EQ(p.decimal ? std::stod(p.decimal) : -42, x);
    }
    // The ends of the types themselves.
    long long n = 0;
    // The smallest long long is one further from zero than the largest, so code that read the
    // digits as a positive number and then negated it would overflow on this value.
    EXPECT_TRUE(cli::parseWhole("-9223372036854775808", std::numeric_limits<long long>::min(), 0, &n));
    EXPECT_EQ(std::numeric_limits<long long>::min(), n);
    // One above the largest long long. The range reaches up to the type's maximum, so only a check
    // for overflow can refuse it, not the range.
    EXPECT_FALSE(cli::parseWhole("9223372036854775808", 0, std::numeric_limits<long long>::max(), &n));
    double x = 0;
    // The last argument shuts out the lower bound itself: 0 is refused here, though the probes
    // above accept it for the range from 0 to 8.
    EXPECT_FALSE(cli::parseDecimal("0", 0, 1, &x, true)) << "above 0";
    EXPECT_TRUE(cli::parseDecimal("1e300", 0, std::numeric_limits<double>::infinity(), &x));
    // 1e-400 lies well inside the range from -1 to 1, so the refusal must come from the underflow.
    // It is not quietly read as 0.
    EXPECT_FALSE(cli::parseDecimal("1e-400", -1, 1, &x)) << "too small for a double";
}

TEST(CliNumbers, RangesReadAsAPersonWritesThem)
{
    EXPECT_EQ("from 0 to 65535", cli::wholeRange(0, 65535));
    // The largest long long as the upper bound stands for no limit, and the text leaves it out. An
    // infinite upper bound does the same for decimals below.
    EXPECT_EQ("1 or more", cli::wholeRange(1, std::numeric_limits<long long>::max()));
    EXPECT_EQ("above 0 and at most 1", cli::decimalRange(0, 1, true));
    EXPECT_EQ("from 0.5 to 600000", cli::decimalRange(0.5, 600000));
    EXPECT_EQ("at least 0", cli::decimalRange(0, std::numeric_limits<double>::infinity()));
}

TEST(CliNumbers, ExcerptsEscapeControlsAndCutLongTexts)
{
    EXPECT_EQ("plain words", cli::excerpt("plain words"));
    // The length 11 is given because the text holds a zero byte: built from the bare literal, the
    // string would end after "pl".
    EXPECT_EQ("pl\\x00ace\\x1b[2J\\x7f", cli::excerpt(std::string("pl\0ace\x1b[2J\x7f", 11)));
    const std::string megabyte(1 << 20, 'A');
    // Without a second argument 80 bytes are kept, and the note gives the size of the whole text:
    // 1 << 20 is 1048576.
    EXPECT_EQ(std::string(80, 'A') + "... (1048576 bytes)", cli::excerpt(megabyte));
    // Never half a character: "é" is two bytes, the cut falls before it.
    EXPECT_EQ("ab... (5 bytes)", cli::excerpt("ab\xc3\xa9x", 3));
    // With a limit of 4, "a", "b" and the two bytes of "é" just fit, so only the "x" is cut.
    EXPECT_EQ("ab\xc3\xa9... (5 bytes)", cli::excerpt("ab\xc3\xa9x", 4));
}

namespace {

// Receives what the option callbacks deliver. The -1 defaults lie outside the ranges of --port and
// --dt, so an option that was not given can be told from one given as 0.
struct Parsed {
    bool verbose = false;
    long long port = -1;
    double dt = -1;
    std::string out;
    std::vector<std::string> pair;
};

// The callbacks hold p by reference, so p has to outlive every parse made with this line.
void addOptions(cli::CommandLine& line, Parsed& p)
{
    line.flag("--verbose", "say more", [&p] { p.verbose = true; });
    line.whole("--port", "N", "port", 0, 65535, [&p](long long n) { p.port = n; });
    // The true shuts out 0 as a step, which gives the "above 0 and at most 1" of the error
    // message.
    line.decimal("--dt", "S", "step", 0, 1, true, [&p](double t) { p.dt = t; });
    // A callback refuses a value by returning false with its reason in why. The parser puts that
    // reason after its own words: bad value "-" for --out: no standard output.
    line.value("--out", "FILE", "output", [&p](const std::string& v, std::string* why) {
        if (v == "-") {
            *why = "no standard output";
            return false;
        }
        p.out = v;
        return true;
    });
    // The number of names sets how many values the option takes. Two names here mean that "--tls
    // c.pem" alone fails with "--tls needs 2 values".
    line.values("--tls", {"CERT", "KEY"}, "certificate and key", [&p](const std::vector<std::string>& v, std::string*) {
        p.pair = v;
        return true;
    });
}

}  // namespace

// Each case is parsed on its own and either succeeds or gives exactly the error beside it. A last,
// longer line then checks the values that reached the callbacks.
TEST(CliCommandLine, OptionsAndTheirMistakes)
{
    struct Case {
        std::vector<std::string> args;
        const char* error;  // null: parsed
    } const cases[] = {
        {{"--verbose", "--port", "8080", "--dt=0.25", "--out", "o.txt", "--tls", "c.pem", "k.pem"}, nullptr},
        {{"--tls=c.pem", "k.pem", "--port=0"}, nullptr},
        {{"--port", "4294967376"}, "bad value \"4294967376\" for --port: expected a whole number from 0 to 65535"},
        {{"--port", "-1"}, "bad value \"-1\" for --port: expected a whole number from 0 to 65535"},
        {{"--port", "1e30"}, "bad value \"1e30\" for --port: expected a whole number from 0 to 65535"},
        {{"--port", "1.5"}, "bad value \"1.5\" for --port: expected a whole number from 0 to 65535"},
        {{"--port", ""}, "--port needs a value"},
        {{"--port="}, "--port needs a value"},
        {{"--dt", "1.5"}, "bad value \"1.5\" for --dt: expected a number above 0 and at most 1"},
        {{"--port"}, "--port needs a value"},
        {{"--tls", "c.pem"}, "--tls needs 2 values"},
        {{"--tls", "c.pem", ""}, "--tls needs a value"},
        {{"--out", "-"}, "bad value \"-\" for --out: no standard output"},
        {{"--verbose=1"}, "--verbose takes no value"},
        {{"--help=1"}, "--help takes no value"},
        {{"--bogus"}, "unknown option --bogus"},
        // The last option unknown: never "needs a value".
        {{"--verbose", "--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unknown option stray"},
        {{std::string("--a\0b", 5)}, "unknown option --a\\x00b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        // A new line and a new target for every case, so that nothing set by one can hide a
        // mistake in the next.
        Parsed p;
        cli::CommandLine line;
        addOptions(line, p);
        std::string error;
        EXPECT_EQ(c.error == nullptr, line.parse(c.args, &error)) << error;
        if (c.error) {
            EXPECT_EQ(c.error, error);
        }
    }
    Parsed p;
    cli::CommandLine line;
    addOptions(line, p);
    std::string error;
    ASSERT_TRUE(line.parse({"--verbose", "--port", "8080", "--dt=0.25", "--tls", "c.pem", "k.pem", "-h"}, &error));
    EXPECT_TRUE(p.verbose);
    EXPECT_EQ(8080, p.port);
    // 0.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(0.25, p.dt);
    EXPECT_EQ((std::vector<std::string>{"c.pem", "k.pem"}), p.pair);
    // "-h" is the short form of --help. Asking for help is no error: the parse succeeds, and the
    // caller finds the request here.
    EXPECT_TRUE(line.helpAsked());
}

TEST(CliCommandLine, OperandsAndHandedBackArguments)
{
    Parsed p;
    cli::CommandLine line;
    addOptions(line, p);
    std::vector<std::string> operands;
    std::string error;
    // Operands anywhere; "-" is one; after "--" everything is.
    ASSERT_TRUE(line.parseWithOperands({"in.txt", "--port", "1", "-", "--", "--port", ""}, &operands, &error)) << error;
    // The "1" is missing because --port took it as its value. The first "--" is dropped, and what
    // follows it stays as it is, even "--port" and the empty text.
    EXPECT_EQ((std::vector<std::string>{"in.txt", "-", "--port", ""}), operands);
    // Still 1: the second "--port" came after "--" and was not read as an option.
    EXPECT_EQ(1, p.port);
    // An unknown option stays an error, and the operands are left as they were.
    operands = {"kept"};
    EXPECT_FALSE(line.parseWithOperands({"in.txt", "--bogus", "x"}, &operands, &error));
    EXPECT_EQ("unknown option --bogus", error);
    // "in.txt" was read before the mistake was met, yet it does not show up: operands are handed
    // over only when the whole line parses.
    EXPECT_EQ(std::vector<std::string>{"kept"}, operands);
    // Handed back: everything the table does not know, options too.
    std::vector<std::string> rest;
    // The third argument turns unknown arguments from errors into leftovers. --verbose is in the
    // table, so it is consumed and does not appear in rest.
    ASSERT_TRUE(line.parse({"--level", "3", "--verbose"}, &error, &rest));
    EXPECT_EQ((std::vector<std::string>{"--level", "3"}), rest);
}

// The options are listed in the order in which addOptions added them, with --help put last by the
// parser. Changing a name, a value name or a description there changes the text expected here.
TEST(CliCommandLine, TheUsageFollowsTheTable)
{
    Parsed p;
    cli::CommandLine line;
    addOptions(line, p);
    EXPECT_EQ(
        "usage: tool IN OUT\n"
        "       tool --list\n"
        "\n"
        "Does things.\n"
        "\n"
        "  --verbose             say more\n"
        "  --port N              port\n"
        "  --dt S                step\n"
        "  --out FILE            output\n"
        "  --tls CERT KEY        certificate and key\n"
        "  --help                show this text\n",
        line.usage(std::vector<std::string>{"tool IN OUT", "tool --list"}, "Does things."));
    // A find that returns 0 means the usage begins with this text. A single program name gets
    // "[options]" after it, and an empty description leaves no blank paragraph.
    EXPECT_EQ(0u, line.usage("tool", "").find("usage: tool [options]\n\n  --verbose"));
}
