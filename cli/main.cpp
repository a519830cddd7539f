// brevlet-cli: Brevlet's command-line front end.

#include "Commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    return qz::cli::RunCommandLine(args, std::cout, std::cerr);
}
