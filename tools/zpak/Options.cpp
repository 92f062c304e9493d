/*
 * Reads a command's arguments against its sCommandSpec into a CCommandLine, and answers lookups on
 * the result. sParser, a friend of CCommandLine, fills its operand list and its (name, value)
 * option pairs in one pass over the arguments. Has, Value and Values then scan those pairs
 * linearly, in the order they were given. ParseCommandLine only forwards to sParser::Parse, which
 * resets both line and error first, so a caller may reuse them.
 */
#include "tools/zpak/Options.h"

#include <algorithm>

namespace zpak_cli
{

bool CCommandLine::Has(std::string_view option) const
{
    // Names are compared with their dashes, exactly as the parser stored them.
    return std::any_of(m_options.begin(), m_options.end(), [&](const auto& o) { return o.first == option; });
}

std::optional<std::string> CCommandLine::Value(std::string_view option) const
{
    // The first pair with that name wins; the later values of a repeatable option are reached only
    // through Values.
    for (const auto& o : m_options)
        if (o.first == option) return o.second;
    return std::nullopt;
}

std::vector<std::string> CCommandLine::Values(std::string_view option) const
{
    std::vector<std::string> values;
    for (const auto& o : m_options)
        if (o.first == option) values.push_back(o.second);
    return values;
}

struct sParser
{
    static eParseResult Parse(const sCommandSpec& spec, const std::vector<std::string>& args,
                              CCommandLine& line, std::string& error)
    {
        // Nothing from an earlier parse into the same line survives.
        line = CCommandLine();
        error.clear();
        bool help = false;
        // The first thing wrong is the one named; reading goes on, for a "--help" further on.
        auto wrong = [&error](std::string text)
        {
            if (error.empty()) error = std::move(text);
        };
        bool optionsEnded = false;
        for (size_t i = 0; i < args.size(); ++i)
        {
            const std::string& arg = args[i];
            // A lone "-" (size 1) or any argument not starting with '-' is an operand; after "--"
            // every argument is, including "--help".
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
            {
                line.m_operands.push_back(arg);
                continue;
            }
            if (arg == "--")
            {
                optionsEnded = true;
                continue;
            }
            // Help is only noted: the loop goes on so the remaining arguments are still read.
            if (arg == "--help" || arg == "-h")
            {
                help = true;
                continue;
            }
            // Without '=' equals is npos and name is the whole argument; "--loose=*.txt" gives
            // name "--loose" and value "*.txt".
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const auto known = std::find_if(spec.options.begin(), spec.options.end(),
                                            [&](const sOptionSpec& o) { return name == o.name; });
            if (known == spec.options.end())
            {
                wrong("unknown option " + name);
                continue;
            }
            std::string value;
            if (known->takesValue)
            {
                // "--name=" yields an empty value, which is accepted. The next argument is taken
                // as the value even if it starts with "-", so "--loose --wait" gives "--loose" the
                // value "--wait".
                if (equals != std::string::npos)
                    value = arg.substr(equals + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                {
                    wrong("option " + name + " needs a value");
                    continue;
                }
            }
            else if (equals != std::string::npos)
            {
                wrong("option " + name + " takes no value");
                continue;
            }
            // Has only sees the pairs stored so far, so the second occurrence is the one reported.
            if (!known->repeatable && line.Has(name))
            {
                wrong("option " + name + " given more than once");
                continue;
            }
            line.m_options.emplace_back(name, std::move(value));
        }
        // Help is returned even when error was set; error then still holds the first problem
        // found.
        if (help) return eParseResult::Help;
        const size_t count = line.m_operands.size();
        // Operand counts are checked only when no option was wrong. With maxOperands kAny the
        // upper test can never hold.
        if (error.empty() && (count < spec.minOperands || count > spec.maxOperands))
        {
            // For example, min and max 2 with 3 operands gives "takes 2 operand(s), 3 given".
            if (spec.minOperands == spec.maxOperands)
                error = "takes " + std::to_string(spec.minOperands) + " operand(s), " +
                        std::to_string(count) + " given";
            else if (count < spec.minOperands)
                error = "takes at least " + std::to_string(spec.minOperands) + " operand(s), " +
                        std::to_string(count) + " given";
            else
                error = "takes at most " + std::to_string(spec.maxOperands) + " operand(s), " +
                        std::to_string(count) + " given";
        }
        return error.empty() ? eParseResult::Run : eParseResult::Usage;
    }
};

eParseResult ParseCommandLine(const sCommandSpec& spec, const std::vector<std::string>& args,
                              CCommandLine& line, std::string& error)
{
    return sParser::Parse(spec, args, line, error);
}

} // namespace zpak_cli
