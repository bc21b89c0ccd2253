// libFuzzer target: the command line's parsing, before any command runs.
//
// The input is a list of arguments separated by NUL bytes. Each one goes through the parsers of
// `NAME.PROP` (form set, form get), `PROP=VALUE` (--set, --set-raw), `--size WxH`, `--scale F`,
// and the whole list through the splitting of `--option=value` and the reading of option
// values. Each parser gives a value within its documented bounds or refuses with a usage error;
// nothing else is thrown, and nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "fuzz_support.h"
#include "platform/error.h"
#include "platform/limits.h"

namespace {

constexpr char kTarget[] = "cmdline_fuzz";

// Runs f; a usage error is a refusal, anything else a finding.
template <class F>
void refusedOrDone(const std::string& what, const std::string& arg, F&& f)
{
    try {
        f();
    } catch (const vm::app::UsageError&) {
    } catch (const vm::HostError& e) {
        vm::fuzz::fail(kTarget, (what + " raises a host error").c_str(), arg + ": " + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vm::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vm;
    using namespace vm::app;
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    for (const std::string& arg : args) {
        refusedOrDone("NAME.PROP", arg, [&] {
            const Target t = parseTarget(arg);
            if (t.property.empty() || (t.name.empty() && !t.isForm))
                fuzz::fail(kTarget, "NAME.PROP gives an empty name or property", arg);
            if (t.index && *t.index < 0)
                fuzz::fail(kTarget, "NAME(INDEX).PROP gives a negative index", arg);
        });
        for (const bool raw : {false, true})
            refusedOrDone("PROP=VALUE", arg, [&] {
                const Assignment a = parseAssignment(arg, raw);
                if (a.property.empty() || a.property.find('=') != std::string::npos)
                    fuzz::fail(kTarget, "PROP=VALUE gives a property that is empty or holds =", arg);
            });
        refusedOrDone("--size", arg, [&] {
            const auto [w, h] = parseSize(arg);
            if (w < 1 || h < 1 || w > limits::kMaxFormSide || h > limits::kMaxFormSide)
                fuzz::fail(kTarget, "--size gives a side past its bounds", arg);
        });
        refusedOrDone("--scale", arg, [&] {
            const double scale = parseScale("--scale", arg);
            if (!(scale >= limits::kMinDeviceScale && scale <= limits::kMaxDeviceScale))
                fuzz::fail(kTarget, "--scale gives a scale past its bounds", arg);
        });
        refusedOrDone("a caption's breaks", arg, [&] { (void)expandBreaks(arg); });
    }
    refusedOrDone("the option list", args.front(), [&] {
        const std::vector<std::string> split =
            splitOptionValues(args, {"--set", "--set-raw", "--size", "--output", "--control", "--palette", "--scale"});
        if (split.size() < args.size())
            fuzz::fail(kTarget, "splitting --option=value loses arguments", std::to_string(args.size()));
        for (std::size_t i = 0; i < split.size(); ++i)
            if (!split[i].empty() && split[i][0] == '-')
                refusedOrDone("an option's value", split[i], [&] { (void)optionValue(split, i); });
    });
    return 0;
}
