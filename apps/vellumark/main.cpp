// vellumark: render labels to pictures, show forms, print the type library.
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return vm::app::runCommandLine(argc, argv, args);
}
