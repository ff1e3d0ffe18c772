#include <cstdio>

// The version block generated for this executable (see CMakeLists.txt); read
// here once so that no linker can drop it.
extern "C" const char vesk_version_block[];

int main(int argc, char* argv[])
{
    if (vesk_version_block[0] == '\0')
        return 1;
    std::fprintf(stderr, "usage: vesk_instance <command> ...\n");
    return argc > 1 ? 1 : 2;
}
