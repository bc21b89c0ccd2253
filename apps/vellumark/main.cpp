// vellumark: render labels to pictures, show forms, print the type library.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail with EFBIG, which the save reports, instead of
    // ending the program half-way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return vm::app::runCommandLine(argc, argv, args);
}
