#include "core/replace_file.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "temp_folder.h"

namespace kestrin {
namespace {

std::string Content(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ReplaceFileTest : public ::testing::Test {
  protected:
    // The names in the folder: no temporary file may be left behind.
    std::size_t Entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_),
                                                      std::filesystem::directory_iterator()));
    }

    test::TempFolder folder_;
    const std::filesystem::path& dir_ = folder_.path();
};

TEST_F(ReplaceFileTest, WritesANewFileAndReplacesAnOldOne) {
    const std::filesystem::path file = dir_ / "kestrin_13122026.bmp";
    EXPECT_EQ(ReplaceFile(file, "first"), std::nullopt);
    EXPECT_EQ(Content(file), "first");
    EXPECT_EQ(ReplaceFile(file, "second, longer"), std::nullopt);
    EXPECT_EQ(Content(file), "second, longer");
    EXPECT_EQ(Entries(), 1u);
}

// Someone who can write to the folder plants a link under the day's name: the link is replaced,
// and the file it points to stays as it was.
TEST_F(ReplaceFileTest, ReplacesAPlantedSymlinkWithoutFollowingIt) {
    const test::TempFolder elsewhere;
    const std::filesystem::path victim = elsewhere.path() / "victim";
    { std::ofstream(victim) << "precious"; }
    const std::filesystem::path file = dir_ / "frames.csv";
    std::filesystem::create_symlink(victim, file);
    EXPECT_EQ(ReplaceFile(file, "frames"), std::nullopt);
    EXPECT_EQ(Content(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(Content(file), "frames");
}

// Each failure names the system's reason and leaves nothing behind.
TEST_F(ReplaceFileTest, AFailedWriteLeavesNothingAndSaysWhy) {
    EXPECT_EQ(ReplaceFile(dir_ / "missing" / "x.csv", "x"), "No such file or directory");
    std::filesystem::create_directories(dir_ / "taken" / "inside");
    EXPECT_EQ(ReplaceFile(dir_ / "taken", "x"), "Is a directory");
    EXPECT_EQ(Entries(), 1u);

    // A write the system refuses halfway, as on a full disk: a file size limit fails it the
    // same way, with EFBIG in place of ENOSPC.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const rlimit small{4096, before.rlim_max};
    const auto signal = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::optional<std::string> failure =
        ReplaceFile(dir_ / "big.bmp", std::string(8192, 'x'));
    setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, signal);
    EXPECT_EQ(failure, "File too large");
    EXPECT_EQ(Entries(), 1u);
}

}  // namespace
}  // namespace kestrin
