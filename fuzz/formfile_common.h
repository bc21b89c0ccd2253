// The check both form-file targets share: what the reader gives survives writing and reading.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/formfile.h"
#include "platform/error.h"
#include "fuzz_support.h"

namespace vm::fuzz {

// The input as a form file, or nothing when the reader refuses it (a refusal is a valid outcome).
inline std::optional<formfile::FormRecord> parsedForm(const uint8_t* data, std::size_t size)
{
    try {
        return formfile::parse(std::string_view(reinterpret_cast<const char*>(data), size), "input.vmf");
    } catch (const HostError&) {
        return std::nullopt;
    }
}

// The file's member order is not kept (JSON objects are unordered): records compare with
// their keys sorted.
inline HostPropertyBag sorted(const HostPropertyBag& bag)
{
    auto entries = bag.entries();
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    HostPropertyBag out;
    for (auto& [key, value] : entries)
        out.set(key, value);
    return out;
}

inline std::string canonicalText(const formfile::FormRecord& record)
{
    formfile::FormRecord copy;
    copy.form = sorted(record.form);
    for (const auto& c : record.controls)
        copy.controls.push_back({c.type, sorted(c.extender), sorted(c.properties)});
    return formfile::toJson(copy);
}

// Writing the record and reading that text again must succeed and give the same record. A value JSON cannot hold again (a real beyond the double range)
// may refuse to be written; false then.
inline bool checkRoundTrip(const char* target, const formfile::FormRecord& record)
{
    std::string text;
    try {
        text = formfile::toJson(record);
    } catch (const HostError&) {
        return false;
    }
    try {
        const formfile::FormRecord again = formfile::parse(text, "written.vmf");
        const std::string before = canonicalText(record);
        const std::string after = canonicalText(again);
        if (before != after)
            fail(target, "what was read does not survive writing and reading", before + "\n---\n" + after);
    } catch (const HostError& e) {
        fail(target, "a written form file does not read again", std::string(e.what()) + "\n" + text);
    }
    return true;
}

}  // namespace vm::fuzz
