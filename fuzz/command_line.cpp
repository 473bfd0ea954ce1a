// Arbitrary bytes as a command line (arguments split at newlines) to the programs' shared
// option table, in both its forms, and to its number readers and excerpts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/numbers.h"

// Registers one option of each kind in a single table, with handlers that store into locals, then
// runs both parse forms over the same arguments. It aborts when a form refuses without a reason or
// a local ends up outside its option's limits. The same arguments then go one by one through the
// number readers and the excerpt maker.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    // The test is <= so that text ending in a newline still yields its empty last argument: "a\n"
    // gives "a" and "", and empty input gives one empty argument.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find('\n', start);
        args.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // -1 lies outside both options' ranges, so it still marks "not stored" in the checks below.
    long long port = -1;
    double dt = -1;
    std::vector<std::string> pair;
    bool flag = false;
    cli::CommandLine line;
    line.flag("--flag", "a flag", [&flag] { flag = true; });
    line.whole("--port", "N", "a port", 0, 65535, [&port](long long n) { port = n; });
    line.decimal("--dt", "S", "a step", 0, 1, true, [&dt](double t) { dt = t; });
    // A reason is written even when the value is accepted; only "-" is refused.
    line.value("--out", "FILE", "a file", [](const std::string& v, std::string* why) {
        *why = "refused";
        return v != "-";
    });
    line.values("--tls", {"CERT", "KEY"}, "two files", [&pair](const std::vector<std::string>& v, std::string*) {
        pair = v;
        return true;
    });
    std::string error;
    std::vector<std::string> operands;
    if (!line.parse(args, &error) && error.empty()) std::abort();
    if (!line.parseWithOperands(args, &operands, &error) && error.empty()) std::abort();
    // Values are stored only in their range.
    if (port != -1 && (port < 0 || port > 65535)) std::abort();
    // Zero is excluded and 1 allowed; the negated form also catches NaN, which fails both
    // comparisons.
    if (dt != -1 && !(dt > 0 && dt <= 1)) std::abort();
    if (!pair.empty() && pair.size() != 2) std::abort();
    line.usage("fuzz", "");

    for (const std::string& a : args) {
        long long n = 0;
        if (cli::parseWhole(a, -1000, 1000, &n) && (n < -1000 || n > 1000)) std::abort();
        double x = 0;
        if (cli::parseDecimal(a, -1e6, 1e6, &x) && (!std::isfinite(x) || x < -1e6 || x > 1e6)) std::abort();
        // An excerpt holds no control character.
        for (char c : cli::excerpt(a, 40)) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and
            // count as control characters.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
        }
    }
    return 0;
}
