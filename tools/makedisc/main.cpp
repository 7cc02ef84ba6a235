// makedisc DIR: writes the sample disc into DIR/install and DIR/cd.
#include <cstdio>

#include "tools/makedisc/disc.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makedisc DIR\n");
        return 2;
    }
    if (!MakeDisc(argv[1])) {
        std::fprintf(stderr, "makedisc: cannot write the disc below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
