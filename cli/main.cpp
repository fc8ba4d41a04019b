// kestrin-decode: the beacon decoder for scripts. Reads frame lines from files or standard input
// and writes every frame, converted through the calibration table, as CSV to standard output.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "cli/arguments.h"
#include "cli/audio_input.h"
#include "cli/input_decoder.h"
#include "cli/output.h"
#include "cli/sids_sender.h"
#include "cli/table_location.h"
#include "core/conversion_table.h"
#include "core/frame_table.h"
#include "core/replace_file.h"
#include "core/sids.h"
#include "recording/start_time.h"
#include "waterfall/png.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace kestrin;
using namespace kestrin::cli;

// Exit statuses, as the manual page lists them.
constexpr int Done = 0;
constexpr int DoubtsFound = 1;
constexpr int Trouble = 2;  // a usage error, an input that cannot be read, output that fails
constexpr int TableRefused = 3;

constexpr std::string_view StandardInputName = "<stdin>";

constexpr const char* HelpText =
    "Usage: kestrin-decode [--table FILE] [--check] [FILE...]\n"
    "       kestrin-decode [--table FILE] [--check | --lines] [--start UTC] [--archive FILE]\n"
    "                      [--waterfall PNG] --audio RECORDING...\n"
    "       kestrin-decode --sids URL --callsign CALL --norad N (--locator LOC | --lat DEG\n"
    "                      --lon DEG) [--start UTC] [--cacert FILE] [--dry-run]\n"
    "                      [--waterfall PNG] --audio RECORDING...\n"
    "Decode the frame lines of the Kestrin-2/-3 CW telemetry beacon (S1 or S2 and four\n"
    "hexadecimal bytes) through a calibration table and write every frame as CSV to standard\n"
    "output: line, kind, frame number, the eight channels, then the doubtful bytes. Reads each\n"
    "FILE, or standard input when there is none or FILE is -; lines are read as the decoder\n"
    "window reads them.\n"
    "\n"
    "  --table FILE  the calibration table; by default kestrin_conv.csv beside this program,\n"
    "                else in the decoder window's installed folder (../lib/kestrin-decoder)\n"
    "  --check       write no CSV; list every doubtful or not-read line as FILE:LINE: reason\n"
    "                and, where it is plain, '; suggested: ' and the line meant (standard\n"
    "                input is named <stdin>); with --audio every frame heard too weakly to be\n"
    "                sure of, as RECORDING: SECONDS s: FRAME: reason\n"
    "  --audio       the inputs are recordings of the beacon (WAV, FLAC, OGG/Vorbis, 8 to\n"
    "                48 kHz): decode the CW in them; the CSV gets four more columns, start_s\n"
    "                (the second the frame starts at), confidence (see the manual page),\n"
    "                received_utc (when its last element ended; empty when the recording's\n"
    "                start is not known) and tone_hz (the tone of the signal it was read from)\n"
    "  --lines       with --audio: write the copy as text lines that paste into the decoder\n"
    "                window, each frame on its own line; a weak frame ends in ' ?'\n"
    "  --sids URL    send each frame heard surely and read without doubt to this telemetry\n"
    "                server (SiDS form post; more servers: comma-separated or --sids again),\n"
    "                stamped with its received time; no CSV; says how many frames were sent\n"
    "                and how many were held back (weak or doubtful)\n"
    "  --callsign CALL, --norad N  your callsign; the satellite's catalogue number\n"
    "  --satellite 2|3  the recordings are of Kestrin-2 or Kestrin-3: the frames go into the\n"
    "                archive under it\n"
    "  --locator LOC | --lat DEG --lon DEG  your station: a Maidenhead locator, or decimal\n"
    "                degrees, north and east positive\n"
    "  --start UTC   with one recording: when it started (2024-03-14T19:41:05Z); by default\n"
    "                the date and time in the recording's name\n"
    "  --archive FILE  with --audio: also add every frame that has a received time (the\n"
    "                recording's start is known) to the history archive FILE, a SQLite file\n"
    "                made when there is none (the decoder window's is\n"
    "                ~/.local/share/kestrin-decoder/archive.sqlite); a frame already there is\n"
    "                not added again; says how many frames were added\n"
    "  --waterfall PNG  with --audio and one recording: also write its waterfall to PNG:\n"
    "                300-2500 Hz across, time down at 4 lines a second, each line from black\n"
    "                (its noise floor) to yellow (30 dB above); red ticks beside the beacon's\n"
    "                tone, light blue ones beside the other signals followed; a mark on the\n"
    "                right edge where each frame ended (white sure, grey weak)\n"
    "  --cacert FILE trust the certificates in FILE instead of the system's\n"
    "  --dry-run     send nothing: print each request as POST URL FORM\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Exit status: 0 done; 1 --check listed lines or frames, or --sids could not send a frame\n"
    "(each is named on standard error) or sent none but held some back; 2 usage error,\n"
    "unreadable input or failed output; 3 the calibration table was refused.\n";

void Complain(const std::string& text) {
    std::fprintf(stderr, "kestrin-decode: %s\n", text.c_str());
}

// Writes what is left of the output and gives the exit status: output that cannot be written and
// inputs that cannot be read outrank what the operator has to look at (doubts listed, frames not
// sent).
int Ending(BlockOutput& out, bool allRead, bool somethingToLookAt) {
    if (!out.Write()) {
        Complain("standard output: cannot write: " + out.Reason());
        return Trouble;
    }
    if (!allRead) return Trouble;
    return somethingToLookAt ? DoubtsFound : Done;
}

ConvLoadResult LoadTable(const Arguments& arguments, const char* startedAs) {
    if (arguments.table) return LoadConversionTable(std::filesystem::path(*arguments.table));
    const std::vector<std::filesystem::path> places = TablePlaces(ProgramFolder(startedAs));
    std::error_code ec;
    for (const std::filesystem::path& place : places) {
        if (std::filesystem::exists(place, ec)) return LoadConversionTable(place);
    }
    ConvLoadResult missing;
    std::string where;
    for (const std::filesystem::path& place : places) {
        where += where.empty() ? "" : " or ";
        where += place.string();
    }
    missing.error = ConvError{
        where.empty() ? std::string(ConversionFileName) : where, 0,
        where.empty() ? "the program's folder cannot be found" : "no calibration table there",
        "Put kestrin_conv.csv there, or name it with --table FILE."};
    return missing;
}

// When the recording started: --start, else the date and time in its name.
std::optional<UtcTime> RecordingStart(const Arguments& arguments, const std::string& input) {
    if (arguments.start) return ParseUtc(*arguments.start);
    return recording::StartFromName(std::filesystem::path(input).filename().string());
}

// The frames of each recording added to the history archive, as a pass of its own that starts
// with the recording.
class ArchiveWriter {
  public:
    // Nothing, with the reason said, when the archive cannot be opened.
    static std::optional<ArchiveWriter> Open(const std::string& file,
                                             archive::Satellite satellite) {
        archive::ArchiveError error;
        std::optional<archive::Archive> opened = archive::Archive::Open(file, error);
        if (!opened) {
            std::string shown;
            AppendShown(shown, error.message);
            Complain(shown);
            return std::nullopt;
        }
        return ArchiveWriter(*std::move(opened), satellite);
    }

    // False, with the reason said, when the frames could not be stored.
    bool Add(UtcTime start, std::vector<archive::NewFrame> frames) {
        if (frames.empty()) return true;
        for (archive::NewFrame& frame : frames) frame.satellite = satellite_;
        archive::ArchiveError error;
        const std::optional<archive::PassId> pass =
            archive_.BeginPass({start, archive::Source::Recording, {}}, error);
        const std::optional<archive::AddCounts> counts =
            pass ? archive_.AddAll(*pass, archive::Source::Recording, frames, error) : std::nullopt;
        if (!counts) {
            std::string shown;
            AppendShown(shown, error.message);
            Complain(shown);
            return false;
        }
        added_ += counts->added;
        alreadyThere_ += counts->alreadyThere;
        return true;
    }

    void Tell() const {
        std::string shown;
        AppendShown(shown, archive_.file().string());
        Complain(std::to_string(added_) + " frames added to " + shown + ", " +
                 std::to_string(alreadyThere_) + " already there");
    }

  private:
    ArchiveWriter(archive::Archive archive, archive::Satellite satellite)
        : archive_(std::move(archive)), satellite_(satellite) {}

    archive::Archive archive_;
    archive::Satellite satellite_;
    long long added_ = 0;
    long long alreadyThere_ = 0;
};

// The waterfall of the recording just decoded, written when it was asked for and something of
// the recording was read; false, with the reason said, when it could not be written.
bool WriteWaterfall(const Arguments& arguments, const AudioDecoder& decoder) {
    if (!arguments.waterfall || !decoder.waterfall()) return true;
    std::string bytes;
    std::optional<std::string> problem = waterfall::EncodePng(decoder.waterfall()->Render(), bytes);
    if (!problem) problem = ReplaceFile(std::filesystem::path(*arguments.waterfall), bytes);
    if (!problem) return true;
    std::string shown;
    AppendShown(shown, *arguments.waterfall);
    shown += ": cannot write the waterfall: ";
    AppendShown(shown, *problem);
    Complain(shown);
    return false;
}

// Decodes every recording, one after another; frames are numbered through all of them.
int DecodeRecordings(const Arguments& arguments, const ConversionRows& table) {
    // Opened first: a file that is refused stops the run before the decoding it would lose.
    std::optional<ArchiveWriter> archive;
    const archive::Satellite satellite =
        arguments.sidsKeys.satellite == "2"   ? archive::Satellite::Kestrin2
        : arguments.sidsKeys.satellite == "3" ? archive::Satellite::Kestrin3
                                              : archive::Satellite::Unknown;
    if (arguments.archive && !(archive = ArchiveWriter::Open(*arguments.archive, satellite)))
        return Trouble;
    BlockOutput out(stdout);
    const AudioListing listing = arguments.check   ? AudioListing::Weak
                                 : arguments.lines ? AudioListing::Lines
                                                   : AudioListing::Frames;
    AudioDecoder decoder(table, listing, out);
    decoder.CollectReceived(archive.has_value());
    decoder.CollectWaterfall(arguments.waterfall.has_value());
    if (listing == AudioListing::Frames) out.Text() += AudioDecoder::HeaderLine();
    bool allRead = true;
    for (const std::string& input : arguments.inputs) {
        std::string reason;
        const std::optional<UtcTime> start = RecordingStart(arguments, input);
        const bool decoded = decoder.Decode(input, start, reason);
        if (!decoded) {
            out.Write();
            std::string shown;
            AppendShown(shown, reason);
            Complain(shown);
            allRead = false;
        }
        if (archive && !start && decoded) {
            std::string shown;
            AppendShown(shown, input);
            Complain(
                shown.append(": no start time in its name, so its frames have no received "
                             "time and are not archived; give it with --start UTC"));
        }
        // What was heard of a recording cut short is archived too, as it is listed.
        if (archive && start && !archive->Add(*start, decoder.received())) allRead = false;
        if (!WriteWaterfall(arguments, decoder)) allRead = false;
        if (out.Failed()) break;
    }
    if (archive) archive->Tell();
    return Ending(out, allRead, decoder.Weak() > 0);
}

// Sends the frames of every recording, each stamped with the recording's start and its place
// in it; the frames are decoded first, so a recording that cannot be read sends nothing.
int SendRecordings(const Arguments& arguments, const ConversionRows& table) {
    std::optional<SidsKeyProblem> problem;
    SenderSetup setup{*CheckSidsKeys(arguments.sidsKeys, problem), arguments.caFile,
                      arguments.dryRun};
    BlockOutput out(stdout);
    AudioDecoder decoder(table, AudioListing::Sure, out);
    decoder.CollectWaterfall(arguments.waterfall.has_value());
    std::vector<StampedFrame> frames;
    long long heldBack = 0;
    for (const std::string& input : arguments.inputs) {
        const std::optional<UtcTime> start = RecordingStart(arguments, input);
        if (!start) {
            std::string shown;
            AppendShown(shown, input);
            Complain(shown.append(": no start time in its name; give it with --start UTC"));
            return Trouble;
        }
        std::string reason;
        if (!decoder.Decode(input, start, reason)) {
            // The reason names the recording, as without --sids.
            std::string shown;
            AppendShown(shown, reason);
            Complain(shown);
            WriteWaterfall(arguments, decoder);  // as far as it was read
            return Trouble;
        }
        if (!WriteWaterfall(arguments, decoder)) return Trouble;
        heldBack += decoder.heldBack();
        for (const HeardFrame& heard : decoder.sure()) {
            StampedFrame frame{SidsTimestamp(ReceivedAt(*start, heard.endSeconds)),
                               NormalisedFrame(heard.frame)};
            const bool repeated = std::any_of(frames.begin(), frames.end(), [&](const auto& f) {
                return f.timestamp == frame.timestamp && f.frame == frame.frame;
            });
            if (!repeated) frames.push_back(std::move(frame));
        }
    }
    const int failed =
        SendFrames(frames, setup, out.Text(), [](const std::string& text) { Complain(text); });
    // Counted as the window counts them: once for each server a frame went to.
    const long long sent = static_cast<long long>(frames.size() * setup.sids.urls.size()) - failed;
    Complain(std::to_string(sent) + (setup.dryRun ? " frames to send" : " frames sent") + ", " +
             std::to_string(heldBack) + " held back (weak or doubtful)");
    // Nothing sent while frames were held back: the operator has to look at them.
    return Ending(out, true, failed > 0 || (sent == 0 && heldBack > 0));
}

// Decodes every input; standard input may be named more than once and is read once.
int DecodeInputs(const Arguments& arguments, const ConversionRows& table) {
    BlockOutput out(stdout);
    InputDecoder decoder(table, arguments.check ? Listing::Doubts : Listing::Frames, out);
    if (!arguments.check) out.Text() += CsvHeaderLine();
    bool allRead = true;
    for (const std::string& input : arguments.inputs) {
        const bool isStandardInput = input == StandardInputArgument;
        std::FILE* file = isStandardInput ? stdin : std::fopen(input.c_str(), "rb");
        std::string reason;
        if (file == nullptr) {
            reason = std::strerror(errno);
        } else {
            decoder.Decode(file, isStandardInput ? StandardInputName : input, reason);
            if (!isStandardInput) std::fclose(file);
        }
        if (!reason.empty()) {
            // What went before stays written; the other inputs are still decoded.
            out.Write();
            std::string shown;
            AppendShown(shown, isStandardInput ? std::string_view(StandardInputName) : input);
            shown += ": cannot read: ";
            shown += reason;
            Complain(shown);
            allRead = false;
        }
        if (out.Failed()) break;
    }
    return Ending(out, allRead, decoder.Doubts() > 0);
}

}  // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
    // CSV lines end in CR LF already; input bytes are read as they are.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    Arguments arguments;
    if (const std::optional<std::string> error = ParseArguments(args, arguments)) {
        Complain(*error + "\nTry 'kestrin-decode --help'.");
        return Trouble;
    }
    if (arguments.help) {
        std::fputs(HelpText, stdout);
        return std::fflush(stdout) == 0 ? Done : Trouble;
    }
    if (arguments.version) {
        std::puts("kestrin-decode " KESTRIN_VERSION);
        return std::fflush(stdout) == 0 ? Done : Trouble;
    }

    const ConvLoadResult table = LoadTable(arguments, argc > 0 ? argv[0] : nullptr);
    if (!table.ok()) {
        // The file's name and its lines as quoted: no escape sequence reaches the terminal.
        std::string shown = "the calibration table could not be loaded.\n";
        AppendShown(shown, table.error->Message());
        shown += '\n';
        AppendShown(shown, table.error->remedy);
        Complain(shown);
        return TableRefused;
    }
    // Each block goes out in one write; the stream's own buffer would only copy it again.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (arguments.sids) return SendRecordings(arguments, table.table);
    return arguments.audio ? DecodeRecordings(arguments, table.table)
                           : DecodeInputs(arguments, table.table);
}
