// Writes the control panel extension's bitmaps as a C++ source of BMP bytes, the module's resources:
//   panelpictures OUT.cpp
#include <cstdio>
#include <string>

#include "tools/makedisc/panelpictures.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: panelpictures OUT.cpp\n");
        return 2;
    }
    std::string out = "// Made by tools/panelpictures; not to be edited.\n#include \"platform/shell.h\"\n\n"
                      "namespace {\n";
    // The table's rows are gathered apart, since the table must follow the arrays it names.
    std::string rows;
    for (const PanelPictureRow& row : PanelPictures()) {
        std::vector<uint8_t> bmp = EncodeBmp(row.make());
        std::string name = "kBitmap" + std::to_string(row.id);
        out += "const uint8_t " + name + "[] = {";
        // Bytes 0, 24, 48 and so on start a new line; the comma left after the last byte is legal.
        for (size_t i = 0; i < bmp.size(); ++i)
            out += (i % 24 ? "" : "\n    ") + std::to_string(bmp[i]) + ",";
        out += "\n};\n";
        rows += "    {" + std::to_string(row.id) + ", " + name + ", sizeof " + name + "},\n";
    }
    // A const at namespace scope is local to its file in C++ unless declared extern.
    out += "} // namespace\n\nextern const ShellBitmap kModuleBitmaps[] = {\n" + rows + "};\n";
    out += "extern const int kModuleBitmapCount = " + std::to_string(PanelPictures().size()) + ";\n";
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) return 1;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first, so the file is closed even after a short write, and a failed final flush
    // also gives 1.
    return std::fclose(f) == 0 && ok ? 0 : 1;
}
