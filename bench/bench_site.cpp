// The benchmark's site process: the sample site with the walk's listing pages.
#include "bench/bench_site.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tools/sample-site/sample_site.h"
#include "tools/sample-site/site_content.h"

// The child gets this process's environment as it stands when the SiteProcess is constructed.
extern char** environ;

namespace bench {

int ServeBenchSite() {
    // Port 0 lets the system pick a free port, which the parent learns from the child's first line
    // of stdout.
    sample_site::SampleSite site(sample_site::SiteOptions{
        .Port = 0, .CloseAfterEachResponse = true, .RecordRequests = false});
    for (int page = 1; page <= WalkPages; ++page) {
        // Made once: the site's own pages are made on every request, but these
        // are the benchmark's and should cost the site nothing.
        const std::string body = sample_site::LongWalkListingPage(page, WalkPages, WalkBookCycle);
        // Routes /novel_9_1.html to /novel_9_100.html; the lambda captures body by value, so each
        // route keeps its own page after the iteration ends.
        site.AddRoute("/novel_9_" + std::to_string(page) + ".html",
                      [body](const sample_site::RecordedRequest&) {
                          sample_site::Reply reply;
                          reply.Body = body;
                          return reply;
                      });
    }
    return sample_site::ServeUntilSignalled(site, "bench site", 0);
}

SiteProcess::SiteProcess(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    if (::pipe(out) != 0) {
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        // posix_spawn leaves pid_ unspecified on failure; -1 keeps the destructor from signalling
        // anything.
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    std::string line;
    char c = 0;
    // One byte at a time, so reading stops exactly at the first newline or at end of file.
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    ::close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.starts_with(prefix)) {
        port_ = std::stoi(line.substr(prefix.size()));
    }
}

SiteProcess::~SiteProcess() {
    // waitpid after SIGTERM reaps the child so it leaves no zombie; nothing happens when the spawn
    // failed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

}  // namespace bench
