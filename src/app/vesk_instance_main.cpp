#include <cstdio>

int main(int argc, char* argv[])
{
    std::fprintf(stderr, "usage: vesk_instance <command> ...\n");
    return argc > 1 ? 1 : 2;
}
