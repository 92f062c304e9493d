#pragma once
// The one reader of every command's arguments: operands and options in any order ("zpak publish
// --loose X SRC OUT" is "zpak publish SRC OUT --loose X"), "--" ends the options (what follows is
// an operand even when it starts with "-"), "--name VALUE" or "--name=VALUE" for an option with a
// value, "--help" or "-h" for the command's usage. A command states what it takes in a
// sCommandSpec; it runs only on a line that fits it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zpak_cli
{

struct sOptionSpec
{
    const char* name;        // with its dashes: "--loose"
    bool takesValue = false; // "--loose GLOB"; without: a flag ("--wait")
    bool repeatable = false; // may be given more than once, each value kept in order
};

class CCommandLine;

struct sCommandSpec
{
    static constexpr size_t kAny = static_cast<size_t>(-1);

    const char* name;
    // The synopsis after "zpak ", then what the command does (lines after the first indented).
    const char* usage;
    size_t minOperands;
    size_t maxOperands; // kAny: no upper bound
    std::vector<sOptionSpec> options;
    int (*run)(const CCommandLine& line);
};

// A command's arguments as the parser read them.
class CCommandLine
{
public:
    const std::vector<std::string>& Operands() const { return m_operands; }
    const std::string& Operand(size_t index) const { return m_operands.at(index); }
    size_t OperandCount() const { return m_operands.size(); }
    // Whether the option was given (a flag, or an option with a value).
    bool Has(std::string_view option) const;
    // The value of an option given once; nullopt when it was not given.
    std::optional<std::string> Value(std::string_view option) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> Values(std::string_view option) const;

private:
    friend struct sParser;
    std::vector<std::string> m_operands;
    std::vector<std::pair<std::string, std::string>> m_options; // name, value ("" for a flag)
};

enum class eParseResult
{
    Run,   // line holds the command's arguments
    Help,  // "--help" or "-h" was given: print the usage, exit 0
    Usage, // error names what is wrong: print it and the usage, exit 2
};

// Reads args (the arguments after the command's name) as spec states them. Help wins over any
// error, wherever it stands before "--".
eParseResult ParseCommandLine(const sCommandSpec& spec, const std::vector<std::string>& args,
                              CCommandLine& line, std::string& error);

} // namespace zpak_cli
