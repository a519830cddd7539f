// Writes a generated sample document: bench_make_sample_pdf PAGES OUTPUT

#include "SamplePdf.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " PAGES OUTPUT\n";
        return 2;
    }
    int pages = 0;
    try {
        pages = std::stoi(argv[1]);
    } catch (const std::exception&) {
        pages = 0;
    }
    if (pages < 1) {
        std::cerr << argv[0] << ": PAGES must be a whole number of at least 1\n";
        return 2;
    }
    const std::string pdf = qz::bench::MakeSamplePdf(pages);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(pdf.data(), static_cast<std::streamsize>(pdf.size()));
    out.close();
    if (!out) {
        std::cerr << argv[0] << ": cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
