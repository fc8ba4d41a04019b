/*
 * Tests ParseConfiguration, which applies key=value lines over a default Configuration, and
 * ReadConfiguration, which reads a file and returns the settings with a failure text. A
 * parameterized table runs each ConfCase through the parser and compares image path, screenshot
 * button, fldigiAddress and soundDevice. Other tests cover the submission keys and files that are
 * missing, folders, pipes, devices or too large. Every refused file must leave the defaults in
 * place.
 */
#include "settings/configuration.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <utility>

#include "core/file_bytes.h"

namespace kestrin {
namespace {

// Every case starts from this image path with the screenshot button visible.
const Configuration Defaults{"/opt/kestrin/", true};

struct ConfCase {
    std::string name;
    std::string text;
    std::string imagePath;
    bool button;
    // The last two fields default to empty, so rows that do not set these keys can omit them.
    std::string fldigi = {};
    std::string audio = {};
};

// Lets gtest name a failing row by its name instead of dumping the struct.
void PrintTo(const ConfCase& c, std::ostream* os) {
    *os << c.name;
}

class ConfigurationTest : public ::testing::TestWithParam<ConfCase> {};

TEST_P(ConfigurationTest, AppliesTheLinesInOrder) {
    const Configuration result = ParseConfiguration(GetParam().text, Defaults);
    EXPECT_EQ(result.imagePath, GetParam().imagePath);
    EXPECT_EQ(result.screenshotButtonVisible, GetParam().button);
    // No row sets IMAGE_PATH to the default itself, so a changed path is one that was set.
    EXPECT_EQ(result.imagePathSet, GetParam().imagePath != Defaults.imagePath);
    EXPECT_EQ(result.fldigiAddress, GetParam().fldigi);
    EXPECT_EQ(result.soundDevice, GetParam().audio);
}

// From the rows: keys match in any case and the later line wins. Lines may end in \n, \r\n or a
// bare \r. Spaces around key and value are trimmed, but a tab is not, so "YES\t" is not yes. Only
// yes in any case shows the button: "Y", "no" and an empty value hide it. A '#' after leading
// blanks makes a comment. A key with an inner blank matches nothing. The value splits at the first
// '=' and is kept as written, even when empty.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigurationTest,
    ::testing::Values(
        ConfCase{"empty", "", "/opt/kestrin/", true},
        ConfCase{"example",
                 "# screenshots\r\nimage_path = D:\\Beacon\\Shots\\\r\nScreenshot=yes\r\n",
                 "D:\\Beacon\\Shots\\", true},
        ConfCase{"no", "SCREENSHOT = no", "/opt/kestrin/", false},
        ConfCase{"empty value", "SCREENSHOT=", "/opt/kestrin/", false},
        ConfCase{"Y", "SCREENSHOT=Y", "/opt/kestrin/", false},
        ConfCase{"Yes", "SCREENSHOT=no\nscreenshot=Yes", "/opt/kestrin/", true},
        ConfCase{"tab is no blank", "SCREENSHOT=YES\t", "/opt/kestrin/", false},
        ConfCase{"comment", "#IMAGE_PATH=/x/\nSCREENSHOT=no", "/opt/kestrin/", false},
        ConfCase{"blanks before #", "   # note", "/opt/kestrin/", true},
        ConfCase{"blanks before # with =", "   # IMAGE_PATH=/x/", "/opt/kestrin/", true},
        ConfCase{"blank inside key", "IMAGE PATH=C:\\X\\", "/opt/kestrin/", true},
        ConfCase{"no separator", "IMAGE_PATH=C:\\SHOTS", "C:\\SHOTS", true},
        ConfCase{"empty path", "IMAGE_PATH=", "", true},
        ConfCase{"second wins", "IMAGE_PATH=/a/\rIMAGE_PATH=/b/\r", "/b/", true},
        ConfCase{"first = splits", "IMAGE_PATH = /shots/a=b/ ", "/shots/a=b/", true},
        ConfCase{"case kept", "image_path=/home/op/Shots/", "/home/op/Shots/", true},
        ConfCase{"fldigi", "fldigi = 127.0.0.1:7362 ", "/opt/kestrin/", true, "127.0.0.1:7362"},
        ConfCase{"fldigi emptied again", "FLDIGI=shack:7362\nFLDIGI=", "/opt/kestrin/", true},
        ConfCase{"fldigi beside the others", "FLDIGI=shack\r\nSCREENSHOT=no\r\nIMAGE_PATH=/x/",
                 "/x/", false, "shack"},
        ConfCase{"audio", "Audio = Built-in Audio Analog Stereo \r\nFLDIGI=shack", "/opt/kestrin/",
                 true, "shack", "Built-in Audio Analog Stereo"}),
    [](const auto& test) {
        std::string name = test.param.name;
        // Test names allow only letters, digits and underscores, so "fldigi emptied again" becomes
        // "fldigi_emptied_again".
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(Configuration, ReadsTheSubmissionKeysAsWritten) {
    // Values stay as written, including the comma-separated URL list and the numbers. NORAD takes
    // its second line, and none of these keys touch the image path.
    const Configuration read = ParseConfiguration(
        "sids_url = https://a.example/t/, http://b.example/\r\nCallSign=QX0QX\r\nLATITUDE=52.5\r\n"
        "LONGITUDE = -0.5\r\nlocator=JO62qm\r\nNORAD = 12345\r\nNORAD=54321\r\n"
        "norad_kestrin2 = 111\r\nNORAD_KESTRIN3=222\r\n",
        Defaults);
    EXPECT_EQ(read.sids.urls, "https://a.example/t/, http://b.example/");
    EXPECT_EQ(read.sids.callsign, "QX0QX");
    EXPECT_EQ(read.sids.latitude, "52.5");
    EXPECT_EQ(read.sids.longitude, "-0.5");
    EXPECT_EQ(read.sids.locator, "JO62qm");
    EXPECT_EQ(read.sids.norad, "54321");
    EXPECT_EQ(read.sids.noradKestrin2, "111");
    EXPECT_EQ(read.sids.noradKestrin3, "222");
    EXPECT_EQ(read.imagePath, Defaults.imagePath);
}

TEST(ConfigurationFile, MissingOrUnreadableKeepsTheDefaults) {
    const test::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    // A directory named conf.ini stands where the file should be.
    std::filesystem::create_directories(dir / "conf.ini");  // a folder in place of the file
    const ConfigurationReading missing = ReadConfiguration(dir / "missing.ini", Defaults);
    EXPECT_EQ(missing.settings.imagePath, Defaults.imagePath);
    // A missing file is not a failure, while a folder gives a failure and still keeps the
    // defaults.
    EXPECT_FALSE(missing.failure) << "the file is optional";
    const ConfigurationReading inFolder = ReadConfiguration(dir / "conf.ini", Defaults);
    EXPECT_TRUE(inFolder.settings.screenshotButtonVisible);
    EXPECT_EQ(inFolder.failure, "it is a folder");

    { std::ofstream(dir / "real.ini") << "SCREENSHOT=no\n"; }
    EXPECT_FALSE(ReadConfiguration(dir / "real.ini", Defaults).settings.screenshotButtonVisible);
}

// Start-up reads conf.ini: what is no small file is refused at once, never waited for or read
// to the end of memory.
TEST(ConfigurationFile, RefusesWhatIsNoSmallFile) {
    const test::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    ASSERT_EQ(::mkfifo((dir / "fifo.ini").c_str(), 0600), 0);
    { std::ofstream(dir / "huge.ini") << "SCREENSHOT=no\n"; }
    // The extra length is zero bytes, so the file is refused only for its size.
    std::filesystem::resize_file(dir / "huge.ini", MaxFileBytes + 1);
    const std::pair<std::filesystem::path, std::string> refused[] = {
        {"/dev/zero", "it is not a regular file"},
        {dir / "fifo.ini", "it is not a regular file"},
        {dir / "huge.ini", "it is larger than 4 MB, far more than such a file holds"},
    };
    for (const auto& [file, reason] : refused) {
        const ConfigurationReading read = ReadConfiguration(file, Defaults);
        EXPECT_EQ(read.failure, reason) << file;
        // The button stays visible, so nothing of huge.ini's "SCREENSHOT=no" was applied.
        EXPECT_TRUE(read.settings.screenshotButtonVisible) << file;
    }
}

}  // namespace
}  // namespace kestrin
