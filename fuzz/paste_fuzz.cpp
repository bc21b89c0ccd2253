// libFuzzer target: the designer's paste and its recovery of unsaved changes.
//
// The input is a clipboard's text (or a recovery file's). Pasted into a form that holds a label,
// it either adds labels in one step, which undo takes back to the exact state before and redo
// gives again, or it is refused with a host error and changes nothing. Read as a recovery file,
// it either opens as a modified form whose state opens again to the same state, or it is refused
// with a host error. The form's bounds (its picture budget, its surfaces' budget) hold for both.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/designer/document.h"
#include "host/designer/editing.h"
#include "host/form.h"
#include "platform/pointer_p.h"
#include "platform/error.h"
#include "platform/limits.h"
#include "platform/services.h"

namespace {

constexpr char kTarget[] = "paste_fuzz";
constexpr double kPasteOffsetTwips = 120;
constexpr char kRecoveredPath[] = "recovered.vmf";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vm::fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace vm;
    if (size > limits::kMaxFormFileBytes)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        designer::Document doc;
        doc.edit([&] { doc.form().addNew(); });
        const std::string before = doc.state();
        bool pasted = false;
        try {
            designer::paste(doc, text, kPasteOffsetTwips, kPasteOffsetTwips);
            pasted = true;
        } catch (const HostError&) {
            if (doc.state() != before)
                fuzz::fail(kTarget, "a refused paste changes the form", std::string(text.substr(0, 200)));
        }
        // A paste that adds nothing (a form file without labels) is no step to undo.
        if (pasted && doc.state() != before) {
            const std::string after = doc.state();
            doc.undo();
            if (doc.state() != before)
                fuzz::fail(kTarget, "undo of a paste does not give the state before it", before);
            doc.redo();
            if (doc.state() != after)
                fuzz::fail(kTarget, "redo of a paste does not give the state after it", after);
        }
    }
    {
        std::unique_ptr<designer::Document> recovered;
        try {
            recovered = std::make_unique<designer::Document>(std::string(text), kRecoveredPath, true);
        } catch (const HostError&) {
        }
        if (recovered) {
            const std::string state = recovered->state();
            try {
                designer::Document again(state, kRecoveredPath, true);
                if (again.state() != state)
                    fuzz::fail(kTarget, "a recovered form's state opens as another", state);
            } catch (const HostError& e) {
                fuzz::fail(kTarget, "a recovered form's state does not open", e.what());
            }
        }
    }
    platform::processEvents();  // windows closed on the way are deleted from the event loop
    if (ContainerWatchAccess::listening() != 0)
        fuzz::fail(kTarget, "a control still listens to a container after its form is gone", "");
    return 0;
}
