// libFuzzer target: the form-file reader, and what a form made from its record does.
//
// For every input that reads as a form file:
//   - writing the record and reading that text again must succeed and write the same text;
//   - a form made from the record (the controls' ReadProperties with whatever values the file
//     holds) must save a file that reads again.
// Anything else the reader refuses must be refused with a HostError, never a crash.
#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "control/vellumark.h"
#include "host/form.h"
#include "host/formfile.h"
#include "platform/error.h"
#include "platform/services.h"
#include "platform/stdfont.h"

namespace {

// Forms beyond these bounds are only read, not made. The renderer's time and memory grow with
// the square of a turned caption's length times its font size (a long caption at 88 points
// takes seconds and gigabytes), and the point here is the reader, not the renderer's limits.
constexpr std::size_t kMaxControlsToInstantiate = 8;
constexpr std::size_t kMaxCaptionChars = 120;
constexpr double kMaxFontPoints = 48;
constexpr int kMaxSettleSteps = 20;

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "formfile_fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The file's member order is not kept (JSON objects are unordered): records compare with
// their keys sorted.
vm::HostPropertyBag sorted(const vm::HostPropertyBag& bag)
{
    auto entries = bag.entries();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    vm::HostPropertyBag out;
    for (auto& [key, value] : entries)
        out.set(key, value);
    return out;
}

std::string canonicalText(const vm::formfile::FormRecord& record)
{
    vm::formfile::FormRecord copy;
    copy.form = sorted(record.form);
    for (const auto& c : record.controls)
        copy.controls.push_back({c.type, sorted(c.extender), sorted(c.properties)});
    return vm::formfile::toJson(copy);
}

bool cheapToRender(const vm::formfile::FormRecord& record)
{
    using namespace vm;
    if (record.controls.size() > kMaxControlsToInstantiate)
        return false;
    auto small = [](const Variant* size) {
        double points = 0;
        return !size || !continueOnError([&] { points = size->toDouble(); }) || points <= kMaxFontPoints;
    };
    if (const Variant* font = record.form.find(u"Font"); font && font->kind() == VarKind::Font) {
        const Variant size(font->toFont()->size());
        if (!small(&size))
            return false;
    }
    for (const auto& c : record.controls) {
        if (!small(c.properties.find(u"FontSize")))
            return false;
        if (const Variant* caption = c.properties.find(u"Caption");
            caption && caption->kind() == VarKind::String && caption->toString().size() > kMaxCaptionChars)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", VM_FONTS_CONF);
    static QApplication app(*argc, *argv);
    vm::platform::useTestServices();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vm;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    formfile::FormRecord record;
    try {
        record = formfile::parse(input, "input.vmf");
    } catch (const HostError&) {
        return 0;
    }

    std::string text;
    try {
        text = formfile::toJson(record);
    } catch (const HostError&) {
        return 0;  // a value JSON cannot hold again (a real beyond the double range)
    }
    try {
        const std::string before = canonicalText(record);
        const std::string after = canonicalText(formfile::parse(text, "written.vmf"));
        if (before != after)
            fail("what was read does not survive writing and reading", before + "\n---\n" + after);
    } catch (const HostError& e) {
        fail("a written form file does not read again", std::string(e.what()) + "\n" + text);
    }

    if (!cheapToRender(record))
        return 0;
    std::unique_ptr<Form> form;
    try {
        form = formfile::instantiate(record, Form::Mode::Design);
    } catch (const HostError&) {
        // A control that cannot be created fails the load, as the host reports it. The
        // thread's hook table never gives entries back, so after 32767 controls every creation
        // fails: run-fuzz.sh restarts the fuzzer in rounds to keep this part exercised.
        return 0;
    }
    form->settle(kMaxSettleSteps);
    try {
        formfile::parse(formfile::toJson(formfile::capture(*form)), "saved.vmf");
    } catch (const HostError& e) {
        fail("a loaded form saves a file that does not read", e.what());
    }
    form.reset();
    platform::processEvents();  // windows closed on the way are deleted from the event loop
    return 0;
}
