// What every fuzz target needs before its first input: a Qt application on the offscreen
// platform with the pinned fonts, and the test services (no timers of their own, no desktop
// handler started, addresses recorded instead).
#pragma once

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/services.h"

namespace vm::fuzz {

inline void initialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("FONTCONFIG_FILE"))
        qputenv("FONTCONFIG_FILE", VM_FONTS_CONF);
    static QApplication app(*argc, *argv);
    platform::useTestServices();
}

// A broken invariant: says which, and aborts so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* target, const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n%s\n", target, what, detail.c_str());
    std::abort();
}

}  // namespace vm::fuzz
