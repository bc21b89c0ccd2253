// libFuzzer target: the form-file reader, and what a form made from its record does.
//
// For every input that reads as a form file:
//   - writing the record and reading that text again must succeed and write the same text;
//   - a form made from the record (the controls' ReadProperties with whatever values the file
//     holds) must save a file that reads again.
// Anything else the reader refuses must be refused with a HostError, never a crash. The forms'
// controls give their hook-table entries back between inputs, so one process runs as long as asked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "control/vellumark.h"
#include "formfile_common.h"
#include "host/form.h"
#include "platform/pointer_p.h"
#include "platform/services.h"

namespace {

// Forms of more labels than this are only read, not made: the point here is the reader and
// what a form made of it saves. A label's caption and font are not capped: the drawing is
// bounded by the program's own budgets (the form's surfaces, a surface's side and bytes), and
// caption_fuzz drives it at every size.
constexpr std::size_t kMaxControlsToInstantiate = 8;
constexpr int kMaxSettleSteps = 20;
constexpr char kTarget[] = "formfile_fuzz";

bool cheapToRender(const vm::formfile::FormRecord& record)
{
    return record.controls.size() <= kMaxControlsToInstantiate;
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
    const std::optional<formfile::FormRecord> parsed = fuzz::parsedForm(data, size);
    if (!parsed)
        return 0;
    const formfile::FormRecord& record = *parsed;
    if (!fuzz::checkRoundTrip(kTarget, record) || !cheapToRender(record))
        return 0;

    std::unique_ptr<Form> form;
    try {
        form = formfile::instantiate(record, Form::Mode::Design);
    } catch (const HostError&) {
        return 0;  // a control that cannot be created fails the load, as the host reports it
    }
    form->settle(kMaxSettleSteps);
    try {
        formfile::parse(formfile::toJson(formfile::capture(*form)), "saved.vmf");
    } catch (const HostError& e) {
        fuzz::fail(kTarget, "a loaded form saves a file that does not read", e.what());
    }
    form.reset();
    platform::processEvents();  // windows closed on the way are deleted from the event loop
    if (ContainerWatchAccess::listening() != 0)
        fuzz::fail(kTarget, "a control still listens to a container after its form is gone", "");
    return 0;
}
