#include "engine/web/http_fetch.h"

#include <curl/curl.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>

namespace rd::web_detail {
namespace {

// Pictures come from the web; nothing else (files, mail, ...) may be reached, not even
// through a redirect.
constexpr const char* allowedProtocols = "http,https";

// The longest the transfer loop sleeps before it looks at the cancel flag by itself.
constexpr int pollMilliseconds = 1000;

// libcurl is loaded on the first download, not linked: with it come some twenty TLS, Kerberos
// and directory libraries whose start-up code runs at load and keeps about 5 MB resident, in
// every run, though most runs download nothing. Its global state is set up once and kept for
// the whole process: tearing it down while another request's worker still runs would be unsafe,
// and it holds nothing worth releasing.
struct Curl {
    CURLcode (*global_init)(long);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL*);
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    const char* (*easy_strerror)(CURLcode);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM*);
    CURLMcode (*multi_add_handle)(CURLM*, CURL*);
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*);
    CURLMcode (*multi_perform)(CURLM*, int*);
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd*, unsigned int, int, int*);
    CURLMcode (*multi_wakeup)(CURLM*);
    CURLMsg* (*multi_info_read)(CURLM*, int*);
    const char* (*multi_strerror)(CURLMcode);
};

constexpr const char* curlLibrary = "libcurl.so.4";

// The library's functions, or nullptr (with the reason in `curlMissing`) when it cannot be used.
std::string curlMissing;

const Curl* curl() {
    static const Curl* loaded = []() -> const Curl* {
        void* lib = dlopen(curlLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* why = dlerror();
            curlMissing = std::string("cannot load ") + curlLibrary + (why ? std::string(": ") + why : "");
            return nullptr;
        }
        static Curl c;
        bool complete = true;
        auto bind = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            if (!fn && complete) {
                complete = false;
                curlMissing = std::string(curlLibrary) + " lacks " + name;
            }
        };
        bind(c.global_init, "curl_global_init");
        bind(c.easy_init, "curl_easy_init");
        bind(c.easy_cleanup, "curl_easy_cleanup");
        bind(c.easy_setopt, "curl_easy_setopt");
        bind(c.easy_getinfo, "curl_easy_getinfo");
        bind(c.easy_strerror, "curl_easy_strerror");
        bind(c.multi_init, "curl_multi_init");
        bind(c.multi_cleanup, "curl_multi_cleanup");
        bind(c.multi_add_handle, "curl_multi_add_handle");
        bind(c.multi_remove_handle, "curl_multi_remove_handle");
        bind(c.multi_perform, "curl_multi_perform");
        bind(c.multi_poll, "curl_multi_poll");
        bind(c.multi_wakeup, "curl_multi_wakeup");
        bind(c.multi_info_read, "curl_multi_info_read");
        bind(c.multi_strerror, "curl_multi_strerror");
        if (!complete) return nullptr;
        if (CURLcode rc = c.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
            curlMissing = std::string("cannot start ") + curlLibrary + ": " + c.easy_strerror(rc);
            return nullptr;
        }
        return &c;
    }();
    return loaded;
}

// `prefix` must be lower case.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char p, char t) { return p == std::tolower(static_cast<unsigned char>(t)); });
}

std::string bodyTooLarge(std::size_t cap) {
    return "response body larger than " + std::to_string(cap) + " bytes";
}

// What the callbacks of one transfer share.
struct Transfer {
    CURL* easy = nullptr;
    const PictureLimits& limits;
    const std::atomic<bool>& cancelled;
    std::vector<std::uint8_t> body;
    long status = 0;                                  // of the response being received
    std::optional<unsigned long long> contentLength;  // of the response being received
    std::string abortReason;                          // set when a callback stops the transfer
};

// Sees every header line of every response, redirects included. Refuses error statuses and
// announced oversized bodies as soon as the headers are complete, before any body arrives.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::string_view line(data, length);

    if (startsWithNoCase(line, "http/")) {
        // A new response (after a redirect or an interim status): forget the previous one.
        // The status is read here: curl publishes its own copy only later.
        t.contentLength.reset();
        t.body.clear();
        t.status = 0;
        if (const std::size_t space = line.find(' '); space != std::string_view::npos) {
            const std::string_view code = line.substr(space + 1);
            std::from_chars(code.data(), code.data() + code.size(), t.status);
        }
    } else if (startsWithNoCase(line, "content-length:")) {
        std::string_view value = line.substr(15);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        unsigned long long n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (ec == std::errc{}) {
            t.contentLength = n;
        } else if (ec == std::errc::result_out_of_range) {
            t.contentLength = ~0ull;
        }
        (void)end;
    } else if (line == "\r\n" || line == "\n") {
        const long status = t.status;
        if (status < 200 || (status >= 300 && status < 400)) {
            return length;  // interim or redirect: its body is not ours
        }
        if (status >= 400) {
            t.abortReason = "HTTP " + std::to_string(status);
            return 0;
        }
        if (t.contentLength && *t.contentLength > t.limits.maxBodyBytes) {
            t.abortReason = bodyTooLarge(t.limits.maxBodyBytes);
            return 0;
        }
    }
    return length;
}

// The body may come without a length (or with a wrong one): the cap is enforced here too.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (t.cancelled.load(std::memory_order_relaxed)) {
        t.abortReason = "cancelled";
        return 0;
    }
    if (length > t.limits.maxBodyBytes - t.body.size()) {
        t.abortReason = bodyTooLarge(t.limits.maxBodyBytes);
        return 0;
    }
    t.body.insert(t.body.end(), data, data + length);
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.cancelled.load(std::memory_order_relaxed)) {
        t.abortReason = "cancelled";
        return 1;
    }
    return 0;
}

CURLcode configure(const Curl& c, Transfer& t, const std::string& url, char* errorBuffer) {
    CURL* e = t.easy;
    // Under the name curl's header uses, so that its option type checks still apply.
    auto curl_easy_setopt = c.easy_setopt;
    const PictureLimits& l = t.limits;
    CURLcode rc = CURLE_OK;
    auto set = [&rc](CURLcode r) {
        if (rc == CURLE_OK) {
            rc = r;
        }
    };
    set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer));
    set(curl_easy_setopt(e, CURLOPT_URL, url.c_str()));
    set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, allowedProtocols));
    set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols));
    set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(l.maxRedirects)));
    set(curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(l.connectTimeout.count())));
    set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(l.totalTimeout.count())));
    // Worker threads must not get signals from curl's resolver time-outs.
    set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(e, CURLOPT_USERAGENT, "Redoubt"));
    set(curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader));
    set(curl_easy_setopt(e, CURLOPT_HEADERDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody));
    set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
    set(curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress));
    set(curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t));
    set(curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L));
    return rc;
}

struct EasyFree {
    void operator()(CURL* e) const { curl()->easy_cleanup(e); }
};

}  // namespace

HttpFetch::HttpFetch() {
    if (const Curl* c = curl()) {
        multi_ = c->multi_init();
    }
}

HttpFetch::~HttpFetch() {
    if (multi_) {
        curl()->multi_cleanup(static_cast<CURLM*>(multi_));
    }
}

void HttpFetch::wake() {
    if (multi_) {
        curl()->multi_wakeup(static_cast<CURLM*>(multi_));
    }
}

FetchResult HttpFetch::run(const std::string& url, const PictureLimits& limits,
                           const std::atomic<bool>& cancelled) {
    FetchResult result;
    const Curl* c = curl();
    if (!c) {
        result.error = curlMissing;
        return result;
    }
    auto* multi = static_cast<CURLM*>(multi_);
    // Declared before the handle so that both outlive it: curl points at them until cleanup.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Transfer t{nullptr, limits, cancelled};
    std::unique_ptr<CURL, EasyFree> easy{multi ? c->easy_init() : nullptr};
    if (!easy) {
        result.error = "cannot create a transfer";
        return result;
    }
    t.easy = easy.get();
    if (CURLcode rc = configure(*c, t, url, errorBuffer); rc != CURLE_OK) {
        result.error = std::string("cannot set up the transfer: ") + c->easy_strerror(rc);
        return result;
    }

    CURLMcode mc = c->multi_add_handle(multi, easy.get());
    int running = 1;
    // Bounded by curl's own total time-out; a cancel wakes the poll at once.
    while (mc == CURLM_OK) {
        if (cancelled.load(std::memory_order_relaxed)) {
            t.abortReason = "cancelled";
            break;
        }
        mc = c->multi_perform(multi, &running);
        if (mc != CURLM_OK || running == 0) {
            break;
        }
        mc = c->multi_poll(multi, nullptr, 0, pollMilliseconds, nullptr);
    }

    std::optional<CURLcode> outcome;
    int queued = 0;
    while (CURLMsg* msg = c->multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy.get()) {
            outcome = msg->data.result;
        }
    }
    long status = 0;
    c->easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    c->multi_remove_handle(multi, easy.get());

    if (!t.abortReason.empty()) {
        result.error = std::move(t.abortReason);
    } else if (mc != CURLM_OK) {
        result.error = c->multi_strerror(mc);
    } else if (!outcome) {
        result.error = "the transfer ended without a result";
    } else if (*outcome != CURLE_OK) {
        result.error = errorBuffer[0] ? std::string(errorBuffer) : c->easy_strerror(*outcome);
    } else if (status < 200 || status >= 300) {
        // An error status is refused in the header callback; this catches a final 1xx/3xx.
        result.error = "HTTP " + std::to_string(status);
    } else {
        result.body = std::move(t.body);
    }
    return result;
}

}  // namespace rd::web_detail
