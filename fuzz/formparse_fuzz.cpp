// libFuzzer target: the form-file reader alone, and the writer on what it reads.
//
// Every input either reads as a form file, and then survives writing and reading again, or is
// refused with a HostError. No control is made (formfile_fuzz does that, far more slowly).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formfile_common.h"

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
    fuzz::checkRoundTrip("formparse_fuzz", record);
    return 0;
}
