#pragma once
// A program's command line as one table of "--name" options, from which both the parser and
// the usage follow: flags, options with a value given as "--name VALUE" or "--name=VALUE",
// options with several values ("--tls CERT KEY"), and whole or decimal numbers checked in their
// whole range. "--help" and "-h" are always known. The usage lists the options in the order
// added.
#include <functional>
#include <string>
#include <vector>

namespace cli {

class CommandLine {
public:
    // Checks and stores a value; false with the reason in *why refuses it.
    using Apply = std::function<bool(const std::string& value, std::string* why)>;
    using ApplyAll = std::function<bool(const std::vector<std::string>& values, std::string* why)>;

    // An option with the name of one already added replaces it in its place.
    void flag(const std::string& name, const std::string& help, std::function<void()> apply);
    void value(const std::string& name, const std::string& valueName, const std::string& help, Apply apply);
    // An option whose value is stored as it stands.
    void text(const std::string& name, const std::string& valueName, const std::string& help, std::string* to);
    // An option followed by one value for each of `valueNames`.
    void values(const std::string& name, const std::vector<std::string>& valueNames, const std::string& help,
                ApplyAll apply);
    // A whole number from min to max; anything else is refused with the range in the message.
    void whole(const std::string& name, const std::string& valueName, const std::string& help, long long min,
               long long max, std::function<void(long long)> set);
    // A decimal number from min to max (above min with `aboveMin`; max may be infinity).
    void decimal(const std::string& name, const std::string& valueName, const std::string& help, double min, double max,
                 bool aboveMin, std::function<void(double)> set);

    // Reads the arguments after the program name. False with one message naming the bad
    // argument (options applied before it keep their values: parse into a copy). An empty
    // value is refused ("--data needs a value"): it would silently stand for a default.
    // Unknown arguments are an error unless `rest` is given, which then receives them.
    bool parse(const std::vector<std::string>& args, std::string* error, std::vector<std::string>* rest = nullptr);
    bool parse(int argc, const char* const* argv, std::string* error, std::vector<std::string>* rest = nullptr);
    // The same for a program that also takes operands (files, folders): every argument that
    // does not start with "-" ("-" alone too, and all after "--") goes to `operands` in order;
    // an unknown option is an error.
    bool parseWithOperands(const std::vector<std::string>& args, std::vector<std::string>* operands,
                           std::string* error);
    bool parseWithOperands(int argc, const char* const* argv, std::vector<std::string>* operands, std::string* error);
    bool helpAsked() const { return m_help; }

    // "usage: PROGRAM [options]", the description, then one line per option.
    std::string usage(const std::string& program, const std::string& description) const;
    // "usage: " before the first synopsis line and its indent before the others, the
    // description, then one line per option.
    std::string usage(const std::vector<std::string>& synopsis, const std::string& description) const;

private:
    struct Option {
        std::string name;
        std::vector<std::string> valueNames;  // empty: a flag
        std::string help;
        std::function<void()> set;
        ApplyAll apply;
    };
    void add(Option option);
    bool parseArgs(const std::vector<std::string>& args, std::string* error, std::vector<std::string>* rest,
                   bool operands);
    std::vector<Option> m_options;
    bool m_help = false;
};

}  // namespace cli
