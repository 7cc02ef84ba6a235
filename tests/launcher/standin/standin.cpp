// Writes its arguments, one a line, to the file named by STANDIN_RECORD, whole or not at all (it is
// written beside and renamed), so a test that waits for the file reads a finished record.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("STANDIN_RECORD");
    if (!record || !*record) return 2;
    std::string temp = std::string(record) + ".part";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return 1;
    std::fprintf(f, "%d\n", argc);
    for (int i = 0; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
    if (std::fclose(f) != 0) return 1;
    return std::rename(temp.c_str(), record) == 0 ? 0 : 1;
}
