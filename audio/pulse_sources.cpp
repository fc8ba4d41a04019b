#include "audio/pulse_sources.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

#include <cstdint>
#include <map>
#include <utility>

namespace kestrin::audio {

namespace {

// What a listing's main loop ends with (pa_mainloop_quit's value).
constexpr int ListedCode = 0, NoServerCode = 1, TimedOutCode = 2;

// The outputs and sources as they are answered, on the main loop's own thread (this one).
struct Listing {
    pa_mainloop* loop = nullptr;
    int pending = 0;                             // lists asked for and not yet complete
    std::map<std::uint32_t, std::string> sinks;  // each output's description by its index
    std::vector<PulseSource> sources;
    std::vector<std::uint32_t> monitorOf;  // for each source, the index of its output
};

std::string Text(const char* text) {
    return text != nullptr ? std::string(text) : std::string();
}

void ListDone(Listing& listing, int eol) {
    if (eol < 0)
        pa_mainloop_quit(listing.loop, NoServerCode);
    else if (--listing.pending == 0)
        pa_mainloop_quit(listing.loop, ListedCode);
}

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* data) {
    Listing& listing = *static_cast<Listing*>(data);
    if (eol != 0 || info == nullptr) {
        ListDone(listing, eol);
        return;
    }
    const std::string description = Text(info->description);
    listing.sinks[info->index] = description.empty() ? Text(info->name) : description;
}

void OnSource(pa_context*, const pa_source_info* info, int eol, void* data) {
    Listing& listing = *static_cast<Listing*>(data);
    if (eol != 0 || info == nullptr) {
        ListDone(listing, eol);
        return;
    }
    const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    listing.sources.push_back({Text(info->name), Text(info->description), monitor,
                               static_cast<int>(info->sample_spec.rate)});
    listing.monitorOf.push_back(info->monitor_of_sink);
}

void Ask(pa_operation* operation, Listing& listing) {
    if (operation == nullptr) {
        pa_mainloop_quit(listing.loop, NoServerCode);
        return;
    }
    ++listing.pending;
    pa_operation_unref(operation);  // its answers still come
}

void OnState(pa_context* context, void* data) {
    Listing& listing = *static_cast<Listing*>(data);
    switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            Ask(pa_context_get_sink_info_list(context, OnSink, &listing), listing);
            Ask(pa_context_get_source_info_list(context, OnSource, &listing), listing);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            pa_mainloop_quit(listing.loop, NoServerCode);
            break;
        default:
            break;
    }
}

void OnTimeLimit(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
    pa_mainloop_quit(static_cast<Listing*>(data)->loop, TimedOutCode);
}

// Runs the listing to its end on `loop`; what it ended with.
PulseSources::End Run(pa_mainloop* loop, pa_context* context, Listing& listing,
                      std::chrono::milliseconds limit) {
    pa_context_set_state_callback(context, OnState, &listing);
    // A time limit of its own: the server connected to may take the connection and then never
    // answer (stopped, or stuck), and the one asking may be a window.
    pa_time_event* deadline = pa_context_rttime_new(
        context, pa_rtclock_now() + static_cast<pa_usec_t>(limit.count()) * PA_USEC_PER_MSEC,
        OnTimeLimit, &listing);
    // No server is started where none runs: an operator without one has no sources to list.
    int code = NoServerCode;
    if (deadline != nullptr &&
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
        pa_mainloop_run(loop, &code);
    // Nothing told after this reaches the listing, which ends with this call.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    if (deadline != nullptr) pa_mainloop_get_api(loop)->time_free(deadline);
    switch (code) {
        case ListedCode:
            return PulseSources::End::Listed;
        case TimedOutCode:
            return PulseSources::End::TimedOut;
        default:
            return PulseSources::End::NoServer;
    }
}

}  // namespace

PulseSources ListPulseSources(std::chrono::milliseconds limit) {
    PulseSources result;
    Listing listing;
    listing.loop = pa_mainloop_new();
    if (listing.loop == nullptr) return result;
    pa_context* context = pa_context_new(pa_mainloop_get_api(listing.loop), "Kestrin");
    if (context != nullptr) {
        result.end = Run(listing.loop, context, listing, limit);
        pa_context_unref(context);
    }
    pa_mainloop_free(listing.loop);
    if (result.end != PulseSources::End::Listed) return result;
    // A monitor is named after its output, in words of the program's own rather than in the
    // server's language.
    for (std::size_t i = 0; i < listing.sources.size(); ++i) {
        const auto sink = listing.sinks.find(listing.monitorOf[i]);
        if (listing.sources[i].monitor && sink != listing.sinks.end())
            listing.sources[i].description = "Monitor of " + sink->second;
    }
    result.sources = std::move(listing.sources);
    return result;
}

}  // namespace kestrin::audio
