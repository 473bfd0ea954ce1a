/*
 * Keeps the options in one vector that both parsing and the usage text walk. The typed adders wrap
 * their callbacks into a common form that takes a list of values, and add() stores it. The public
 * parse calls all end in parseArgs(), which goes through the arguments once from left to right and
 * applies each option as soon as its values are complete. Options must therefore be added before
 * parsing, and when one is given twice its callback runs twice, in order.
 */
#include "cli/command_line.h"

#include "cli/numbers.h"

namespace cli {

void CommandLine::add(Option option)
{
    // Replacing in place keeps names unique, which the lookup in parseArgs() relies on, and keeps
    // the option's position in the usage.
    for (Option& o : m_options) {
        if (o.name == option.name) {
            o = std::move(option);
            return;
        }
    }
    m_options.push_back(std::move(option));
}

void CommandLine::flag(const std::string& name, const std::string& help, std::function<void()> apply)
{
    add(Option{name, {}, help, std::move(apply), ApplyAll()});
}

void CommandLine::value(const std::string& name, const std::string& valueName, const std::string& help, Apply apply)
{
    ApplyAll one = [apply = std::move(apply)](const std::vector<std::string>& v, std::string* why) {
        // v[0] exists because parseArgs() collects one value per value name before it calls this,
        // and one name is registered here. Without a callback any non-empty value is accepted.
        return !apply || apply(v[0], why);
    };
    add(Option{name, {valueName.empty() ? "VALUE" : valueName}, help, std::function<void()>(), std::move(one)});
}

void CommandLine::text(const std::string& name, const std::string& valueName, const std::string& help, std::string* to)
{
    // Only the pointer is kept, so the string must outlive every parse.
    value(name, valueName, help, [to](const std::string& v, std::string*) {
        *to = v;
        return true;
    });
}

void CommandLine::values(const std::string& name, const std::vector<std::string>& valueNames, const std::string& help,
                         ApplyAll apply)
{
    // An empty list of names would mark the option as a flag, so it becomes a single "VALUE".
    add(Option{name, valueNames.empty() ? std::vector<std::string>{"VALUE"} : valueNames, help, std::function<void()>(),
               std::move(apply)});
}

void CommandLine::whole(const std::string& name, const std::string& valueName, const std::string& help, long long min,
                        long long max, std::function<void(long long)> set)
{
    value(name, valueName, help, [min, max, set = std::move(set)](const std::string& v, std::string* why) {
        long long n = 0;
        // The setter runs only for a number within the range; otherwise the reason ends up after
        // the bad value in the message from parseArgs().
        if (!parseWhole(v, min, max, &n)) {
            *why = "expected a whole number " + wholeRange(min, max);
            return false;
        }
        set(n);
        return true;
    });
}

void CommandLine::decimal(const std::string& name, const std::string& valueName, const std::string& help, double min,
                          double max, bool aboveMin, std::function<void(double)> set)
{
    value(name, valueName, help, [=](const std::string& v, std::string* why) {
        double x = 0;
        if (!parseDecimal(v, min, max, &x, aboveMin)) {
            *why = "expected a number " + decimalRange(min, max, aboveMin);
            return false;
        }
        set(x);
        return true;
    });
}

bool CommandLine::parse(int argc, const char* const* argv, std::string* error, std::vector<std::string>* rest)
{
    std::vector<std::string> args;
    // Index 0 is the program name. A null entry becomes an empty argument, since a string can't be
    // built from a null pointer.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parse(args, error, rest);
}

bool CommandLine::parse(const std::vector<std::string>& args, std::string* error, std::vector<std::string>* rest)
{
    return parseArgs(args, error, rest, false);
}

bool CommandLine::parseWithOperands(int argc, const char* const* argv, std::vector<std::string>* operands,
                                    std::string* error)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
    return parseWithOperands(args, operands, error);
}

bool CommandLine::parseWithOperands(const std::vector<std::string>& args, std::vector<std::string>* operands,
                                    std::string* error)
{
    // Operands are collected locally, so a failed parse leaves the caller's list untouched and a
    // successful one replaces its content. It also gives parseArgs() a list when the caller passes
    // none.
    std::vector<std::string> found;
    if (!parseArgs(args, error, &found, true)) return false;
    if (operands) *operands = std::move(found);
    return true;
}

bool CommandLine::parseArgs(const std::vector<std::string>& args, std::string* error, std::vector<std::string>* rest,
                            bool operands)
{
    auto fail = [error](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    // Cleared so that a second parse doesn't report the help request of the first.
    m_help = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // With "a -- -b" the operands are "a" and "-b"; the "--" itself is dropped. A "--" that
        // follows an option still waiting for a value never gets here, as the loop below takes it
        // as that value.
        if (operands && (args[i] == "--" || args[i].empty() || args[i][0] != '-' || args[i] == "-")) {
            // After "--" every argument is an operand.
            const size_t from = args[i] == "--" ? i + 1 : i;
            const size_t to = args[i] == "--" ? args.size() : i + 1;
            rest->insert(rest->end(), args.begin() + static_cast<long>(from), args.begin() + static_cast<long>(to));
            if (args[i] == "--") break;
            continue;
        }
        std::string name = args[i];
        std::vector<std::string> given;
        bool inlineValue = false;
        const size_t eq = name.find('=');
        // Split at the first "=", so "--a=b=c" is the option "--a" with the value "b=c". A
        // single-dash argument such as "-x=1" stays whole.
        if (name.rfind("--", 0) == 0 && eq != std::string::npos) {
            given.push_back(name.substr(eq + 1));
            name.resize(eq);
            inlineValue = true;
        }
        if (name == "--help" || name == "-h") {
            if (inlineValue) return fail(name + " takes no value");
            // Parsing goes on after a help request, so a bad argument further on still fails.
            m_help = true;
            continue;
        }
        const Option* option = nullptr;
        for (const Option& o : m_options) {
            if (o.name == name) option = &o;
        }
        if (!option) {
            // In operand mode `rest` holds the operands, so an unknown option can't be passed on
            // through it.
            if (!rest || operands) return fail("unknown option " + excerpt(args[i]));
            rest->push_back(args[i]);
            continue;
        }
        if (option->valueNames.empty()) {
            if (inlineValue) return fail(name + " takes no value");
            if (option->set) option->set();
            continue;
        }
        // An inline value counts as the first: "--tls=CERT KEY" takes only KEY from the next
        // argument. What follows is taken even if it starts with "-", so "--min -5" works for
        // negative numbers.
        while (given.size() < option->valueNames.size()) {
            if (i + 1 >= args.size()) {
                return fail(name + (option->valueNames.size() == 1
                                        ? " needs a value"
                                        : " needs " + std::to_string(option->valueNames.size()) + " values"));
            }
            given.push_back(args[++i]);
        }
        for (const std::string& v : given) {
            if (v.empty()) return fail(name + " needs a value");
        }
        std::string why;
        if (option->apply && !option->apply(given, &why)) {
            // Several values are shown joined by spaces. A port option limited to 0 to 65535 would
            // give: bad value "70000" for --port: expected a whole number from 0 to 65535.
            std::string shown;
            for (const std::string& v : given) shown += (shown.empty() ? "" : " ") + v;
            return fail("bad value \"" + excerpt(shown) + "\" for " + name + (why.empty() ? "" : ": " + why));
        }
    }
    return true;
}

std::string CommandLine::usage(const std::string& program, const std::string& description) const
{
    return usage(std::vector<std::string>{program + " [options]"}, description);
}

std::string CommandLine::usage(const std::vector<std::string>& synopsis, const std::string& description) const
{
    std::string text;
    for (size_t i = 0; i < synopsis.size(); ++i) text += (i == 0 ? "usage: " : "       ") + synopsis[i] + "\n";
    if (!description.empty()) text += "\n" + description + "\n";
    text += "\n";
    const size_t column = 24;
    auto line = [&](const std::string& head, const std::string& help) {
        std::string first = "  " + head;
        // "  --help" has 8 characters and gets 16 spaces, so its help starts at column 24. A head
        // of 24 or more characters, indent included, gets one space and pushes its help to the
        // right.
        first += first.size() + 1 < column ? std::string(column - first.size(), ' ') : std::string(" ");
        // Help lines after the first are indented to the column.
        std::string body;
        for (char c : help) {
            body += c;
            if (c == '\n') body += std::string(column, ' ');
        }
        text += first + body + "\n";
    };
    for (const Option& o : m_options) {
        std::string head = o.name;
        for (const std::string& v : o.valueNames) head += " " + v;
        line(head, o.help);
    }
    // Added by hand because parseArgs() handles help itself and it has no entry in the table.
    line("--help", "show this text");
    return text;
}

}  // namespace cli
