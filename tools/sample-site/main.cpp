// sample-site [--port N] [--close] [--rtt MS] [--book-host H] [--search-host H]:
// serves the local copy of the novel site on 127.0.0.1 until it is
// interrupted. Port 0 or none picks a free port; the first line on stdout says
// which: "listening on 127.0.0.1:PORT". --rtt puts the site MS milliseconds of
// round trip away; --book-host and --search-host name the hosts it answers as.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/sample-site/sample_site.h"

namespace {

constexpr long MaxRoundTripMs = 10000;

// A whole number from min to max, or -1.
long NumberArgument(const char* text, long min, long max) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && n >= min && n <= max ? n : -1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: sample-site [--port N] [--close] [--rtt MS] [--book-host H] "
                 "[--search-host H]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    sample_site::SiteOptions options;
    options.RecordRequests = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            const long port = NumberArgument(argv[++i], 0, 65535);
            if (port < 0) {
                return Usage();
            }
            options.Port = static_cast<int>(port);
        } else if (arg == "--rtt" && i + 1 < argc) {
            const long ms = NumberArgument(argv[++i], 0, MaxRoundTripMs);
            if (ms < 0) {
                return Usage();
            }
            options.RoundTrip = std::chrono::milliseconds(ms);
        } else if (arg == "--book-host" && i + 1 < argc && argv[i + 1][0] != '\0') {
            options.BookHost = argv[++i];
        } else if (arg == "--search-host" && i + 1 < argc && argv[i + 1][0] != '\0') {
            options.SearchHost = argv[++i];
        } else if (arg == "--close") {
            options.CloseAfterEachResponse = true;
        } else {
            return Usage();
        }
    }

    sample_site::SampleSite site(options);
    return sample_site::ServeUntilSignalled(site, "sample-site", options.Port);
}
