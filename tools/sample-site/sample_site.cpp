// The sample site's server on cpp-httplib. httplib parses requests and writes
// answers; the connection underneath is our own stream, so that the site can
// keep the request head exactly as it came (httplib's header map forgets the
// order), hold a connection open without answering, and reset one in the
// middle of a body.
#include "tools/sample-site/sample_site.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "site/site_hosts.h"
#include "tools/sample-site/site_content.h"

namespace sample_site {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The longest single poll in every wait, so a stop of the site or a passed deadline is noticed
// within about 20 ms.
constexpr milliseconds PollSlice(20);
// WaitFor gives up after this long without the socket becoming ready; it is also how long a new
// connection may take to send its first request.
constexpr milliseconds ReadTimeout(5000);
constexpr milliseconds WriteTimeout(5000);
// The connection loop ends after this many requests; the last one is processed with close set, so
// the answer tells the client the connection ends.
constexpr int MaxRequestsPerConnection = 100;
// A read that would take the recorded head past 256 KiB is left out of Head, though httplib still
// gets the bytes.
constexpr std::size_t MaxHeadBytes = 256 * 1024;
// A declared body above 16 MiB is refused with 413 and the connection closes.
constexpr std::size_t MaxRequestBodyBytes = 16 * 1024 * 1024;
// Size of httplib's thread pool: at most this many connections are processed at the same time.
constexpr int ServingThreads = 16;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Lower-cases the host so that it compares with BookHost and SearchHost.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// One client connection. httplib reads and writes through it; the site's
// handlers reach it through CurrentConnection to hold or reset it.
class Connection final : public httplib::Stream {
  public:
    // The stopping flag belongs to the site and is shared by reference: every wait of the
    // connection looks at it, so Stop ends them within a poll slice. The socket is closed only by
    // Close.
    Connection(int sock, const std::atomic<bool>& stopping) : sock_(sock), stopping_(stopping) {}

    // Bytes already in the buffer count as readable without polling, so pipelined requests are not
    // delayed.
    bool is_readable() const override { return Buffered() || WaitFor(POLLIN, ReadTimeout); }
    // Once abandoned, httplib finds the connection unwritable and sends nothing more.
    bool is_writable() const override { return !abandoned && WaitFor(POLLOUT, WriteTimeout); }

    // Refills the 16 KiB buffer only when it is empty, then hands out at most size bytes; 0 when
    // the client closed, -1 on timeout, stop or error. While recording, the bytes handed out are
    // the ones httplib read, so Head keeps them as they came.
    ssize_t read(char* ptr, size_t size) override {
        if (!Buffered()) {
            if (!WaitFor(POLLIN, ReadTimeout)) {
                return -1;
            }
            ssize_t n;
            do {
                // Retry a receive a signal interrupted.
                n = ::recv(sock_, buffer_, sizeof buffer_, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0) {
                return n;
            }
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        // With 100 bytes buffered and size 30, returns 30 and begin_ moves to 30; the next call
        // hands out from there without a receive.
        const std::size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        if (recordingHead_ && head_.size() + n <= MaxHeadBytes) {
            head_.append(ptr, n);
        }
        return static_cast<ssize_t>(n);
    }

    // No buffering: returns what send returned, which may be fewer bytes than asked. MSG_NOSIGNAL
    // turns a write to a closed peer into an EPIPE error instead of SIGPIPE.
    ssize_t write(const char* ptr, size_t size) override {
        if (abandoned || !WaitFor(POLLOUT, WriteTimeout)) {
            return -1;
        }
        ssize_t n;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    // Both address calls leave an empty ip and port 0 for a failed call or a non-IPv4 socket.
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Address(::getpeername, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Address(::getsockname, ip, port);
    }
    int socket() const override { return sock_; }

    // Waits for the connection's next request.
    bool WaitForRequest(milliseconds timeout) const {
        // A request already buffered behind the previous one counts as arrived.
        return Buffered() || WaitFor(POLLIN, timeout);
    }

    // Each request gets its own head: the previous one is dropped here.
    void BeginHead() {
        head_.clear();
        recordingHead_ = true;
    }
    // Called back from process_request once httplib has the request head, so body bytes read later
    // are not recorded.
    void EndHead() { recordingHead_ = false; }
    const std::string& Head() const { return head_; }

    // Reads exactly n body bytes that httplib has left unread.
    bool ReadBody(std::size_t n, std::string& out) {
        out.resize(n);
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = read(out.data() + got, n - got);
            if (r <= 0) {
                return false;
            }
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

    // Waits until the moment; false when the client left or the site stops
    // first. One wait per poll slice, so that a round trip of the site at a
    // distance costs one wake-up.
    bool SleepUntil(Clock::time_point until) const {
        // Stop is looked at before time, so a stopping site ends the wait even at its deadline.
        // ppoll takes the rest to the nanosecond where poll's millisecond count would truncate it:
        // 50 ms left sleeps 20, 20 and 10 ms.
        for (;;) {
            const Clock::duration left = until - Clock::now();
            if (stopping_) {
                return false;
            }
            if (left <= Clock::duration::zero()) {
                return true;
            }
            const auto slice = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::min<Clock::duration>(left, PollSlice));
            const timespec wait{static_cast<time_t>(slice.count() / 1000000000),
                                static_cast<long>(slice.count() % 1000000000)};
            // Only POLLRDHUP is asked for: data from the client, such as its next request, does
            // not end the sleep; only a hang-up or error does.
            pollfd p{sock_, POLLRDHUP, 0};
            if (::ppoll(&p, 1, &wait, nullptr) > 0 &&
                (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                return false;
            }
        }
    }

    // Holds the connection, sending nothing, until the client goes or the
    // site stops.
    void Hold() const {
        // Each ClientGone call blocks for up to a poll slice, so this empty loop does not spin.
        while (!stopping_ && !ClientGone(PollSlice)) {
        }
    }

    // Closes the socket; after a cut body, with a reset instead of a close.
    void Close() {
        if (resetOnClose) {
            // Let the bytes already written leave first, so the client sees
            // part of the body and then the reset.
            const auto until = Clock::now() + milliseconds(500);
            int queued = 0;
            // TIOCOUTQ gives the bytes still queued for sending; waits for them in 2 ms steps for
            // at most 500 ms, and goes on at once if the ioctl fails.
            while (::ioctl(sock_, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < until) {
                std::this_thread::sleep_for(milliseconds(2));
            }
            // Linger on with zero time makes close() drop anything still queued and send a TCP
            // reset.
            const linger hard{1, 0};
            ::setsockopt(sock_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        } else {
            ::shutdown(sock_, SHUT_RDWR);
        }
        ::close(sock_);
    }

    // Set when the client left during a delay or a page never answers.
    bool abandoned = false;     // write nothing more, close after this request
    // Set by the content provider of a ResetMidBody page.
    bool resetOnClose = false;  // end with a TCP reset
    // Set when the request body could not be taken (413, 411); the loop then ends after this
    // answer.
    bool closeAfterResponse = false;
    // From the site's counter: 1 for the first connection, then 2, 3, ...
    int number = 0;                 // the site's number for this connection
    // Zero for the first request of the connection; picks the double round trip delay.
    int served = 0;                 // requests answered on it so far
    // The base of the round-trip delay in Serve.
    Clock::time_point requestCame;  // when the first bytes of this request came

  private:
    // Unread bytes are buffer_[begin_, end_).
    bool Buffered() const { return begin_ < end_; }

    // Polls in slices so a stop is seen. True also on POLLHUP, so the following recv or send
    // reports the hang-up itself; false on stop, deadline, an error other than EINTR, or POLLERR
    // alone.
    bool WaitFor(short events, milliseconds timeout) const {
        const auto until = Clock::now() + timeout;
        for (;;) {
            if (stopping_) {
                return false;
            }
            pollfd p{sock_, events, 0};
            const int r = ::poll(&p, 1, static_cast<int>(PollSlice.count()));
            if (r > 0) {
                return (p.revents & (events | POLLHUP)) != 0;
            }
            if ((r < 0 && errno != EINTR) || Clock::now() >= until) {
                return false;
            }
        }
    }

    bool ClientGone(milliseconds wait) const {
        pollfd p{sock_, POLLRDHUP, 0};
        const int r = ::poll(&p, 1, static_cast<int>(wait.count()));
        return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    // GetName is getpeername or getsockname; both fill an address of the same form.
    template <class GetName>
    void Address(GetName getName, std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        ip.clear();
        port = 0;
        if (getName(sock_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            address.ss_family != AF_INET) {
            return;
        }
        // The family was checked, so the storage holds a sockaddr_in.
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(v4.sin_port);
    }

    int sock_;
    const std::atomic<bool>& stopping_;
    char buffer_[16384];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool recordingHead_ = false;
    std::string head_;
};

// Each serving thread runs one connection at a time; set for the life of process_and_close_socket
// so Serve, called on the same thread, reaches its connection.
thread_local Connection* CurrentConnection = nullptr;

// Request line and header lines out of a recorded head.
void ParseHead(RecordedRequest& request) {
    // Lines end at CRLF; the first is the request line, the rest are headers up to the blank line.
    std::string_view rest = request.Head;
    bool first = true;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
        if (first) {
            first = false;
            const std::size_t space1 = line.find(' ');
            const std::size_t space2 = line.rfind(' ');
            request.Method = std::string(line.substr(0, space1));
            // "GET /book/1 HTTP/1.1": space1 is 3, space2 is 11, so Target is "/book/1". With a
            // single space both finds agree and Target stays empty.
            if (space1 != std::string_view::npos && space2 > space1) {
                request.Target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
            }
            continue;
        }
        if (line.empty()) {
            break;
        }
        const std::size_t colon = line.find(':');
        std::string_view value =
            colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        // A line without a colon gives the whole line as the name and an empty value.
        request.Headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
    // Keep the head without its closing blank line.
    if (request.Head.ends_with("\r\n\r\n")) {
        // Removes only the final CRLF; the last header keeps its own line end.
        request.Head.resize(request.Head.size() - 2);
    }
}

struct HostAndPath {
    std::string host;    // lower case, without port
    std::string target;  // "/path?query"
    bool absolute = false;
};

HostAndPath SplitTarget(const RecordedRequest& request) {
    HostAndPath out;
    std::string_view target = request.Target;
    const std::string hostHeader = request.Header("Host");
    std::string_view authority = hostHeader;
    if (target.size() >= 7 && EqualsIgnoringCase(target.substr(0, 7), "http://")) {
        out.absolute = true;
        target.remove_prefix(7);
        const std::size_t slash = target.find_first_of("/?");
        authority = target.substr(0, slash);
        target = slash == std::string_view::npos ? std::string_view() : target.substr(slash);
    }
    out.host = Lower(authority.substr(0, authority.find(':')));
    // A target without a leading slash gets one; an empty target becomes "/".
    out.target = target.empty() || target[0] != '/' ? "/" + std::string(target) : target;
    return out;
}

// One 64 KiB block of repeated comment lines, padded with spaces to exactly 65536 bytes, built
// once and shared by every stream.
const std::string& Filler() {
    static const std::string block = [] {
        std::string text = "<!-- filler -->\r\n";
        std::string out;
        while (out.size() + text.size() <= 65536) {
            out += text;
        }
        out.resize(65536, ' ');
        return out;
    }();
    return block;
}

}  // namespace

// The first header of that name in any case; an empty string both when it is missing and when its
// value is empty.
std::string RecordedRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : Headers) {
        if (EqualsIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

// Counts repeats, so a header sent twice gives 2.
int RecordedRequest::HeaderCount(std::string_view name) const {
    return static_cast<int>(std::count_if(Headers.begin(), Headers.end(), [&](const auto& header) {
        return EqualsIgnoringCase(header.first, name);
    }));
}

class SampleSite::Impl {
  public:
    // server_ is declared after options_, so it is built after them. The pre-routing handler sends
    // every request to Serve and reports it handled, so httplib's own routes never run.
    explicit Impl(SiteOptions options) : options_(options), server_(*this) {
        server_.new_task_queue = [] { return new httplib::ThreadPool(ServingThreads); };
        // Only SO_REUSEADDR: a second site must never share a fixed port.
        server_.set_socket_options([](int sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        server_.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                Serve(request, response);
                return httplib::Server::HandlerResponse::Handled;
            });
    }

    // A second call while running just returns true. A failed bind leaves port 0 and no thread.
    bool Start() {
        if (thread_.joinable()) {
            return true;
        }
        stopping_ = false;
        if (options_.Port == 0) {
            port_ = server_.bind_to_any_port("127.0.0.1");
        } else if (server_.bind_to_port("127.0.0.1", options_.Port)) {
            port_ = options_.Port;
        }
        if (port_ <= 0) {
            port_ = 0;
            return false;
        }
        // The accept loop runs on its own thread; connections go to the pool.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // httplib's stop() does nothing until the accept loop runs.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        return true;
    }

    // stopping_ is set first so every connection wait ends within a poll slice, letting stop() and
    // the join finish. Start may run again afterwards.
    void Stop() {
        if (!thread_.joinable()) {
            return;
        }
        stopping_ = true;
        server_.stop();
        thread_.join();
    }

    int Port() const { return port_; }

    // A copy taken under the lock, so the caller reads it while requests keep coming.
    std::vector<RecordedRequest> Requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Compares the path without its query: "/book?id=1" counts for "/book".
    int RequestCount(std::string_view path) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(
            std::count_if(requests_.begin(), requests_.end(), [path](const RecordedRequest& r) {
                const std::string target = SplitTarget(r).target;
                return std::string_view(target).substr(0, target.find('?')) == path;
            }));
    }
    void ClearRequests() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }
    // Routes are looked at in the order added and the first exact path wins; a route goes before
    // every page of the site.
    void AddRoute(std::string path, Route route) {
        std::lock_guard lock(mutex_);
        routes_.emplace_back(std::move(path), std::move(route));
    }

  private:
    class Server final : public httplib::Server {
      public:
        explicit Server(Impl& site) : site_(site) {}

      private:
        // Runs on a serving thread for each accepted connection.
        bool process_and_close_socket(socket_t sock) override {
            const SiteOptions& options = site_.options_;
            // httplib writes an answer's head and body apart: on a kept
            // connection the body would otherwise wait for the client's
            // delayed acknowledgement of the head.
            const int yes = 1;
            ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            Connection connection(sock, site_.stopping_);
            // The counter is atomic because connections start on several pool threads.
            connection.number = ++site_.connections_;
            CurrentConnection = &connection;
            bool ok = true;
            for (int served = 0; served < MaxRequestsPerConnection; ++served) {
                connection.served = served;
                // The first request may take ReadTimeout to come, later ones IdleLimit. With
                // DropReusedConnections the connection closes before a second request is read.
                if (!connection.WaitForRequest(served == 0 ? ReadTimeout : options.IdleLimit) ||
                    (served > 0 && options.DropReusedConnections)) {
                    break;
                }
                connection.requestCame = Clock::now();
                // On the last allowed request httplib is told to close, so the answer says so.
                const bool closeAfter =
                    options.CloseAfterEachResponse || served + 1 == MaxRequestsPerConnection;
                bool closedByClient = false;
                connection.BeginHead();
                ok = process_request(connection, closeAfter, closedByClient,
                                     [&connection](httplib::Request&) { connection.EndHead(); });
                // Any of these ends the connection after the answer just written.
                if (!ok || closeAfter || closedByClient || connection.abandoned ||
                    connection.closeAfterResponse) {
                    break;
                }
            }
            // Cleared before the Connection on this stack frame goes.
            CurrentConnection = nullptr;
            connection.Close();
            return ok;
        }

        Impl& site_;
    };

    void Serve(const httplib::Request& request, httplib::Response& response) {
        // httplib calls the pre-routing handler inside process_request, on this connection's
        // thread, so the pointer is set.
        Connection& connection = *CurrentConnection;
        RecordedRequest record;
        record.Head = connection.Head();
        record.Connection = connection.number;
        ParseHead(record);

        // httplib reads a body only after routing, so the site reads it here.
        const std::string length = record.Header("Content-Length");
        if (!length.empty()) {
            // A Content-Length that is no number parses as 0 and reads no body.
            const unsigned long long n = std::strtoull(length.c_str(), nullptr, 10);
            if (n > MaxRequestBodyBytes || !connection.ReadBody(n, record.Body)) {
                connection.closeAfterResponse = true;
                response.status = 413;
                return;
            }
        } else if (!record.Header("Transfer-Encoding").empty()) {
            connection.closeAfterResponse = true;
            response.status = 411;
            return;
        }
        // Method is empty when no head was recorded; httplib's parse stands in.
        if (record.Method.empty()) {
            record.Method = request.method;
        }
        // The first request of a connection waits two round trips, later ones one, counted from
        // when its bytes came: with 50 ms, the first answer comes at requestCame + 100 ms.
        if (options_.RoundTrip.count() > 0) {
            const milliseconds delay =
                connection.served == 0 ? 2 * options_.RoundTrip : options_.RoundTrip;
            if (!connection.SleepUntil(connection.requestCame + delay)) {
                connection.abandoned = true;
                return;
            }
        }

        Route route;
        const HostAndPath where = SplitTarget(record);
        {
            // Recording and route lookup share one lock with AddRoute and Requests.
            std::lock_guard lock(mutex_);
            if (options_.RecordRequests) {
                requests_.push_back(record);
            }
            const std::string path = where.target.substr(0, where.target.find('?'));
            for (const auto& [routePath, handler] : routes_) {
                if (routePath == path) {
                    route = handler;
                    break;
                }
            }
        }
        if (route) {
            Answer(route(record), response);
            return;
        }

        SiteHost host = SiteHost::Any;
        if (where.host == BookHost) {
            host = SiteHost::Book;
        } else if (where.host == SearchHost) {
            host = SiteHost::Search;
        } else if (where.absolute && where.host != "127.0.0.1" && where.host != "localhost") {
            // As a proxy the site reaches nothing but itself.
            response.status = 502;
            response.set_content("502 Bad Gateway: the sample site knows no host " + where.host,
                                 "text/plain");
            return;
        }
        Deliver(RenderPage(host, where.target), connection, response);
    }

    // Headers are emplaced, so a name given twice is sent twice.
    static void Answer(const Reply& reply, httplib::Response& response) {
        response.status = reply.Status;
        for (const auto& [name, value] : reply.Headers) {
            response.headers.emplace(name, value);
        }
        response.set_content(reply.Body, reply.ContentType);
    }

    static void Deliver(SitePage page, Connection& connection, httplib::Response& response) {
        static const std::string ContentType = "text/html; charset=gbk";
        // The page's own delay comes after any round trip delay, counted from now.
        if (page.Delay.count() > 0 && !connection.SleepUntil(Clock::now() + page.Delay)) {
            connection.abandoned = true;
            return;
        }
        switch (page.How) {
            case Delivery::NeverAnswer:
                // Abandoned after the hold, so httplib writes nothing and the loop closes the
                // connection.
                connection.Hold();
                connection.abandoned = true;
                return;
            // The length says the whole body, half of it is written, and false stops httplib; the
            // reset then ends the connection. A 1000-byte body sends 500 bytes, then the reset.
            case Delivery::ResetMidBody: {
                auto body = std::make_shared<std::string>(std::move(page.Body));
                response.set_content_provider(
                    body->size(), ContentType,
                    [body, &connection](size_t, size_t, httplib::DataSink& sink) {
                        sink.write(body->data(), body->size() / 2);
                        connection.resetOnClose = true;
                        return false;
                    });
                return;
            }
            // The page body comes first, then filler until StreamBytes in all. Body 1000, total
            // 200000: calls at offsets 1000, 66536 and 132072 write 65536 each, and the one at
            // 197608 writes 2392.
            case Delivery::Stream: {
                auto head = std::make_shared<std::string>(std::move(page.Body));
                const std::uint64_t total = page.StreamBytes;
                // Writes the bytes from offset on, at most one filler block.
                auto writeFrom = [head, total](std::uint64_t offset, httplib::DataSink& sink) {
                    if (offset < head->size()) {
                        return sink.write(head->data() + offset, head->size() - offset);
                    }
                    const std::size_t n = static_cast<std::size_t>(
                        std::min<std::uint64_t>(Filler().size(), total - offset));
                    return sink.write(Filler().data(), n);
                };
                // Chunked: no length is sent; the provider ends the stream at total.
                if (page.Chunked) {
                    response.set_chunked_content_provider(
                        ContentType, [writeFrom, total](size_t offset, httplib::DataSink& sink) {
                            if (offset >= total) {
                                sink.done();
                                return true;
                            }
                            return writeFrom(offset, sink);
                        });
                } else {
                    response.set_content_provider(
                        static_cast<size_t>(total), ContentType,
                        [writeFrom](size_t offset, size_t, httplib::DataSink& sink) {
                            return writeFrom(offset, sink);
                        });
                }
                return;
            }
            case Delivery::Whole:
                break;
        }
        // A whole page: its status, a Location when it redirects, and its body.
        response.status = page.Status;
        if (!page.Location.empty()) {
            response.headers.emplace("Location", page.Location);
        }
        response.set_content(page.Body, ContentType);
    }

    SiteOptions options_;
    Server server_;
    std::thread thread_;
    // Shared with every Connection by reference; read in their waits.
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    int port_ = 0;
    // Guards requests_ and routes_, which serving threads and callers use at once.
    mutable std::mutex mutex_;
    std::vector<RecordedRequest> requests_;
    std::vector<std::pair<std::string, Route>> routes_;
};

SampleSite::SampleSite(SiteOptions options) : impl_(std::make_unique<Impl>(options)) {}
// Stopping here joins the server thread before Impl and its connections' shared state go.
SampleSite::~SampleSite() {
    impl_->Stop();
}
bool SampleSite::Start() {
    return impl_->Start();
}
int SampleSite::Port() const {
    return impl_->Port();
}
// Port 0 until Start succeeds.
std::string SampleSite::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(Port());
}
void SampleSite::Stop() {
    impl_->Stop();
}
std::vector<RecordedRequest> SampleSite::Requests() const {
    return impl_->Requests();
}
int SampleSite::RequestCount(std::string_view path) const {
    return impl_->RequestCount(path);
}
void SampleSite::ClearRequests() {
    impl_->ClearRequests();
}
void SampleSite::AddRoute(std::string path, Route route) {
    impl_->AddRoute(std::move(path), std::move(route));
}

// SIGINT and SIGTERM are blocked before Start, so the threads Start creates inherit the mask and
// only sigwait here takes the signals.
int ServeUntilSignalled(SampleSite& site, const char* program, int askedPort) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!site.Start()) {
        if (askedPort == 0) {
            std::fprintf(stderr, "%s: cannot listen on loopback\n", program);
        } else {
            std::fprintf(stderr, "%s: cannot listen on 127.0.0.1:%d\n", program, askedPort);
        }
        return 1;
    }
    std::printf("listening on 127.0.0.1:%d\n", site.Port());
    // Flushed at once: stdout to a pipe is fully buffered, and a caller waits for this line.
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    site.Stop();
    return 0;
}

// Clients in this process that honour http_proxy then send plain HTTP through the proxy; removing
// the no_proxy variables keeps any host from bypassing it.
void UseAsHttpProxy(const std::string& proxyUrl) {
    ::setenv("http_proxy", proxyUrl.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
}

}  // namespace sample_site
