// The sound server's sources listed through libpulse, against the private PulseAudio of
// with_pulse.sh: an SDR program's output is a null sink, whose monitor must be offered under the
// output's description. A server that is not there, or that takes the connection and never
// answers, gives no sources, at once or at the time limit, rather than holding the window.
#include "audio/pulse_sources.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace {

using kestrin::audio::ListPulseSources;
using kestrin::audio::PulseSource;
using kestrin::audio::PulseSources;

// Runs pactl with these arguments; what it wrote, or nothing when it failed.
std::optional<std::string> Pactl(const std::string& arguments) {
    FILE* pactl = popen(("pactl " + arguments).c_str(), "r");
    if (pactl == nullptr) return std::nullopt;
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pactl) != nullptr) out += buffer;
    if (pclose(pactl) != 0) return std::nullopt;
    return out;
}

// An SDR program's output for as long as this lives: a null sink described "SDR", at a rate
// of its own.
class SdrOutput {
  public:
    SdrOutput() {
        const auto index = Pactl(
            "load-module module-null-sink sink_name=sdr rate=44100 "
            "sink_properties=device.description=SDR");
        if (index) module_ = index->substr(0, index->find('\n'));
    }
    ~SdrOutput() {
        if (!module_.empty()) Pactl("unload-module " + module_);
    }
    SdrOutput(const SdrOutput&) = delete;
    SdrOutput& operator=(const SdrOutput&) = delete;

    bool loaded() const { return !module_.empty(); }

  private:
    std::string module_;
};

// An environment variable set, or unset, for as long as this lives.
class Environment {
  public:
    Environment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* was = getenv(name)) was_ = was;
        Set(value);
    }
    ~Environment() { Set(was_); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> was_;
};

const PulseSource* Find(const PulseSources& listed, const std::string& name) {
    const auto found = std::find_if(listed.sources.begin(), listed.sources.end(),
                                    [&name](const PulseSource& s) { return s.name == name; });
    return found != listed.sources.end() ? &*found : nullptr;
}

TEST(PulseSources, ListsMonitorsByTheirOutputAndInputsAsTheyAre) {
    SdrOutput sdr;
    ASSERT_TRUE(sdr.loaded());
    const PulseSources listed = ListPulseSources();
    ASSERT_EQ(listed.end, PulseSources::End::Listed);
    const char* receiver = getenv("KESTRIN_RECEIVER_SOURCE");
    ASSERT_NE(receiver, nullptr) << "runs under tests/audio/with_pulse.sh";
    const struct {
        std::string name;  // what PulseRecord opens
        std::string description;
        bool monitor;
        int sampleRate;
    } expected[] = {
        {"sdr.monitor", "Monitor of SDR", true, 44100},
        // with_pulse.sh's receiver: an input, though what it remaps is a monitor
        {receiver, "Receiver", false, 48000},
    };
    for (const auto& source : expected) {
        SCOPED_TRACE(source.name);
        const PulseSource* found = Find(listed, source.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->description, source.description);
        EXPECT_EQ(found->monitor, source.monitor);
        EXPECT_EQ(found->sampleRate, source.sampleRate);
    }
}

TEST(PulseSources, AnOutputRemovedIsNoLongerListed) {
    {
        SdrOutput sdr;
        ASSERT_TRUE(sdr.loaded());
        ASSERT_NE(Find(ListPulseSources(), "sdr.monitor"), nullptr);
    }
    const PulseSources listed = ListPulseSources();
    EXPECT_EQ(listed.end, PulseSources::End::Listed);
    EXPECT_EQ(Find(listed, "sdr.monitor"), nullptr);
}

// Refused at once: the listing ends without waiting for its time limit. Where the user's own
// server would be looked for, none is started.
TEST(PulseSources, NoServerListsNothing) {
    const kestrin::test::TempFolder folder;
    const std::string socket = (folder.path() / "pulse" / "native").string();
    const struct {
        const char* what;
        std::optional<std::string> server;
    } cases[] = {
        {"PULSE_SERVER where none listens", "unix:" + socket},
        {"the user's own server, not running", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Environment server("PULSE_SERVER", c.server);
        const Environment runtime("XDG_RUNTIME_DIR", folder.path().string());
        const Environment home("HOME", folder.path().string());
        const Environment display("DISPLAY", std::nullopt);
        const PulseSources listed = ListPulseSources();
        EXPECT_EQ(listed.end, PulseSources::End::NoServer);
        EXPECT_TRUE(listed.sources.empty());
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

// A server stopped or stuck: its socket takes the connection, and no answer ever comes.
TEST(PulseSources, AServerThatNeverAnswersListsNothingAtTheTimeLimit) {
    const kestrin::test::TempFolder folder;
    const std::string path = (folder.path() / "native").string();
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(socket, 4), 0);
    const Environment silent("PULSE_SERVER", "unix:" + path);
    const PulseSources listed = ListPulseSources(std::chrono::milliseconds(200));
    EXPECT_EQ(listed.end, PulseSources::End::TimedOut);
    EXPECT_TRUE(listed.sources.empty());
    close(socket);
}

}  // namespace
