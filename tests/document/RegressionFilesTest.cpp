// Inputs that once crashed, hung or leaked (most found by the fuzz targets): each must load or
// fail with the kit's error, and a loaded one must save in every mode or fail the same way, and
// what it saved must load again.

#include <gtest/gtest.h>

#include "WriterTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(RegressionFiles, LoadAndSaveOrFailWithTheKitsError)
{
    const fs::path folder = fs::path(BREVLET_FIXTURES_DIR) / "regressions";
    std::vector<fs::path> files;
    // git keeps no empty folder: a clean clone has none until the first regression file lands.
    if (!fs::is_directory(folder))
        GTEST_SKIP() << "no regression files";
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path());
    if (files.empty())
        GTEST_SKIP() << "no regression files";
    qz::test::TempDirectory dir;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        for (int mode = 0; mode < 3; ++mode) {
            TqzPDFDocument document(nullptr);
            try {
                if (!document.LoadFromFile(file.string()))
                    continue;
                document.EnableStreamDecoding();
                if (mode > 0)
                    document.SetCompression(0, 1);
                document.SetObjectStreams(mode == 2);
                document.SaveToFile((dir / "out.pdf").string());
            } catch (const Exception&) {
                continue;
            }
            TqzPDFDocument saved(nullptr);
            EXPECT_NO_THROW(saved.LoadFromFile((dir / "out.pdf").string())) << "mode " << mode;
        }
    }
}

}  // namespace
