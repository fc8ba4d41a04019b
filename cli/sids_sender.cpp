/*
 * Posts stamped frames to the telemetry servers through libcurl, or in a dry run only appends each
 * request to the output text. SendFrames takes each URL, then each frame, and has one Poster post
 * the frame's encoded form. It retries when there is no answer or the status is outside 2xx and
 * 4xx, and stops at a 4xx refusal. Each frame a server did not take counts once and is named
 * through complain.
 */
#include "cli/sids_sender.h"

#include <curl/curl.h>

#include <memory>
#include <thread>

namespace kestrin::cli {
namespace {

struct Answer {
    long status = 0;         // 0: no answer
    std::string body;        // the first bytes of it, for a refusal's reason
    std::string error;       // why there was no answer
    std::size_t length = 0;  // of the whole body, as far as it was read
};

// The most of an answer that is read: a form's answer is a word or a page, and a server that
// sends more (an endless body) is cut off rather than read for the whole time limit, as the
// window does.
constexpr std::size_t LongestAnswer = std::size_t{64} * 1024;

// Write callback with the Answer set as WRITEDATA: keeps up to 4096 bytes for Reason while length
// counts every byte. It returns 0 once length passes LongestAnswer, which libcurl treats as a
// write error. With 16 KiB chunks, the fourth leaves length at 65536 and the fifth makes it 81920,
// which stops the transfer.
std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* target) {
    auto* answer = static_cast<Answer*>(target);
    constexpr std::size_t Kept = 4096;
    if (answer->body.size() < Kept)
        answer->body.append(data, std::min(size * count, Kept - answer->body.size()));
    answer->length += size * count;
    // Taking less than was given stops the transfer.
    return answer->length > LongestAnswer ? 0 : size * count;
}

// A refusal's reason on one line, short enough to read.
std::string Reason(const Answer& answer) {
    std::string reason = std::to_string(answer.status);
    std::string text;
    // Each run of spaces, tabs and line ends becomes one space, and none leads or trails, so
    // status 403 with body "\n  Bad  key\n" gives "403 Bad key"; text past 160 characters is cut
    // and ends in "...".
    for (char c : answer.body) {
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (blank && (text.empty() || text.back() == ' ')) continue;
        text += blank ? ' ' : c;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() > 160) text = text.substr(0, 160) + "...";
    return text.empty() ? reason : reason + " " + text;
}

// Reuses one easy handle for every post and frees it on destruction, hence no copies; if
// curl_easy_init gave null, each Post returns an error without posting.
class Poster {
  public:
    explicit Poster(const SenderSetup& setup) : setup_(setup), curl_(curl_easy_init()) {}
    ~Poster() { curl_easy_cleanup(curl_); }
    Poster(const Poster&) = delete;
    Poster& operator=(const Poster&) = delete;

    Answer Post(const std::string& url, const std::string& form) {
        Answer answer;
        if (curl_ == nullptr) {
            answer.error = "libcurl could not start";
            return answer;
        }
        char error[CURL_ERROR_SIZE] = {};
        // Clears the previous post's options, such as CAINFO, before the needed ones are set
        // again.
        curl_easy_reset(curl_);
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, form.c_str());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(form.size()));
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(setup_.timeLimit.count()));
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        // A URL of any other scheme fails rather than being fetched.
        curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, KeepBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer);
        if (setup_.caFile) curl_easy_setopt(curl_, CURLOPT_CAINFO, setup_.caFile->c_str());
        const CURLcode result = curl_easy_perform(curl_);
        // KeepBody's 0 is told apart from other write errors by the length it counted.
        if (result == CURLE_WRITE_ERROR && answer.length > LongestAnswer) {
            answer.error = "the answer ran past 64 KiB";
            return answer;
        }
        if (result != CURLE_OK) {
            answer.error = error[0] != '\0' ? error : curl_easy_strerror(result);
            return answer;
        }
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &answer.status);
        return answer;
    }

  private:
    const SenderSetup& setup_;
    CURL* curl_;
};

}  // namespace

int SendFrames(const std::vector<StampedFrame>& frames, const SenderSetup& setup, std::string& out,
               const std::function<void(const std::string&)>& complain) {
    int failed = 0;
    if (setup.dryRun) {
        for (const std::string& url : setup.sids.urls)
            for (const StampedFrame& frame : frames)
                out += "POST " + url + " " +
                       FormEncode(SidsForm(setup.sids.station, frame.timestamp, frame.frame)) +
                       "\n";
        return failed;
    }
    // Global init comes before the Poster makes its handle, and the inner scope frees that handle
    // before global cleanup.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    {
        Poster poster(setup);
        for (const std::string& url : setup.sids.urls) {
            for (const StampedFrame& frame : frames) {
                const std::string form =
                    FormEncode(SidsForm(setup.sids.station, frame.timestamp, frame.frame));
                std::string trouble;
                // trouble keeps the last attempt's reason; with tries of 3, two timeouts and then
                // a 200 clear it, and nothing is counted.
                for (int attempt = 1; attempt <= setup.tries; ++attempt) {
                    const Answer answer = poster.Post(url, form);
                    if (answer.status >= 200 && answer.status < 300) {
                        trouble.clear();
                        break;
                    }
                    if (answer.status >= 400 && answer.status < 500) {
                        trouble = "refused: " + Reason(answer);
                        break;
                    }
                    trouble = answer.status != 0
                                  ? "the server answers " + std::to_string(answer.status)
                                  : "no answer (" + answer.error + ")";
                    trouble += ", tried " + std::to_string(attempt) + " times";
                    // RetryDelay gets the attempt, firstPause and a bound of eight times
                    // firstPause; no pause follows the last attempt.
                    if (attempt < setup.tries)
                        std::this_thread::sleep_for(
                            RetryDelay(attempt, setup.firstPause, setup.firstPause * 8));
                }
                if (!trouble.empty()) {
                    ++failed;
                    std::string text = url;
                    text.append(": ").append(frame.frame).append(" received ");
                    text.append(frame.timestamp).append(" not sent: ").append(trouble);
                    complain(text);
                }
            }
        }
    }
    curl_global_cleanup();
    return failed;
}

}  // namespace kestrin::cli
