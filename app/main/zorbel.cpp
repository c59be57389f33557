// The program's entry point: hands the command line and the standard streams
// to runZorbel, where everything else happens (and where tests call it too).
#include <iostream>
#include <string>
#include <vector>

#include "app/zorbel_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return app::runZorbel(args, std::cin, std::cout, std::cerr, argc, argv);
}
