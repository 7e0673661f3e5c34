/*
 * Builds the whole table source in memory, then writes it to the single path given; it returns 2
 * for wrong usage, 1 for an exception or a failed write, and 0 otherwise.
 */
#include "UnicodeTableBuilder.h"

#include <cstdio>
#include <exception>
#include <fstream>

// Writes the character tables of the Unicode SQL functions: unicode_tables_generator OUTPUT.cpp
int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    try {
        const std::string source = UnicodeTableBuilder::TablesSource();
        std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
        file << source;
        // A file that failed to open leaves the stream failed, so this check also reports that
        // case.
        if (!file.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
