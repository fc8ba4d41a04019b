#pragma once
// A recording's frames to the satellite team's telemetry servers, as SiDS form posts
// (core/sids.h), through libcurl: HTTPS checked against the system's certificates (or a file
// named with --cacert), one request at a time, each with a time limit. A server that does not
// answer or answers 5xx is asked again a few times, each pause twice the one before; a 4xx
// answer ends that frame at once.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/sids.h"

namespace kestrin::cli {

// A frame and the UTC time it was received, as the form gives it.
struct StampedFrame {
    std::string timestamp;
    std::string frame;  // normalised: "S15A8C8B8D"
};

struct SenderSetup {
    SidsSetup sids;
    std::optional<std::string> caFile;
    bool dryRun = false;
    std::chrono::milliseconds timeLimit{30000};
    int tries = 3;
    std::chrono::milliseconds firstPause{1000};
};

// Each frame once to each server, or with dryRun each request as a line on `out` ("POST URL
// FORM"). Every frame that could not be sent is named through `complain`; returns how many.
int SendFrames(const std::vector<StampedFrame>& frames, const SenderSetup& setup, std::string& out,
               const std::function<void(const std::string&)>& complain);

}  // namespace kestrin::cli
