// Writes a generated sample document: bench_make_sample_pdf PAGES OUTPUT

#include "GeneratorMain.h"
#include "SamplePdf.h"

int main(int argc, char** argv)
{
    return qz::bench::RunGenerator(argc, argv, "PAGES", qz::bench::MakeSamplePdf);
}
