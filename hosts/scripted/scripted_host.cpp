/*
 * Checks a scenario's "host" section into a config and plays the host it describes. A call is
 * recorded, then refused or matched against the answers, and each match is queued with a due time;
 * frame() later takes the ripe entries out and sends them to the game through the link's inbox.
 * The queue and the detached flag are shared by the main thread and the host's UI thread under one
 * mutex. attached() has to come before frame() for an answer to go out, since it supplies the
 * inbox.
 */
#include "hosts/scripted/scripted_host.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/log.h"
#include "hosts/pictures/picture_server.h"

namespace hosts {

using rd::DataError;
using rd::json;

namespace {

// Throws at the first key outside `known` and lists the accepted ones, so a misspelt key is
// refused instead of being ignored.
void refuseUnknownKeys(const json& obj, std::initializer_list<const char*> known, const std::string& at) {
    for (auto& item : obj.items()) {
        const std::string& k = item.key();
        bool ok = std::any_of(known.begin(), known.end(), [&](const char* n) { return k == n; });
        if (ok) continue;
        std::string names;
        for (const char* n : known) names += (names.empty() ? "" : ", ") + std::string(n);
        throw DataError(at + "unknown key \"" + k + "\" (known: " + names + ")");
    }
}

std::string needName(const json& obj, const char* key, const std::string& at) {
    if (!obj.contains(key)) throw DataError(at + key + ": missing");
    const json& v = obj[key];
    if (!v.is_string() || v.get<std::string>().empty())
        throw DataError(at + key + ": expected a non-empty text");
    return v.get<std::string>();
}

// With `nonEmpty` an empty text is refused too. The error carries the index: {"fail": [""]} gives
// "fail/0: expected a method name".
std::vector<std::string> texts(const json& v, const std::string& at, bool nonEmpty) {
    if (!v.is_array()) throw DataError(at + ": expected a list of texts");
    std::vector<std::string> out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (!v[i].is_string() || (nonEmpty && v[i].get<std::string>().empty()))
            throw DataError(at + "/" + std::to_string(i) +
                            (nonEmpty ? ": expected a method name" : ": expected a text"));
        out.push_back(v[i].get<std::string>());
    }
    return out;
}

ScriptedAnswer readAnswer(const json& a, const std::string& path) {
    std::string at = path + ": ";
    if (!a.is_object()) throw DataError(at + "expected an answer object");
    refuseUnknownKeys(a, {"on", "after", "object", "method", "arg", "args"}, at);
    std::string sub = path + "/";
    ScriptedAnswer out;
    out.on = needName(a, "on", sub);
    out.object = needName(a, "object", sub);
    out.method = needName(a, "method", sub);
    if (a.contains("after")) {
        const json& t = a["after"];
        // An infinite delay would never fall due, so it is refused along with negative ones.
        if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0)
            throw DataError(sub + "after: expected a number of seconds, 0 or more");
        out.after = t.get<double>();
    }
    if (a.contains("arg") && a.contains("args")) throw DataError(at + "give \"arg\" or \"args\", not both");
    // With neither key `arg` keeps its empty default, which frame() sends as a call without an
    // argument.
    if (a.contains("arg")) {
        if (!a["arg"].is_string()) throw DataError(sub + "arg: expected a text");
        out.arg = rd::Value(a["arg"].get<std::string>());
    } else if (a.contains("args")) {
        out.arg = rd::Value(texts(a["args"], sub + "args", false));
    }
    return out;
}

}  // namespace

ScriptedHostConfig readScriptedHostSection(const json& section) {
    if (!section.is_object())
        throw DataError("expected an object with \"answers\", \"missing\", \"fail\" and \"pictures\"");
    refuseUnknownKeys(section, {"answers", "missing", "fail", "pictures"}, "");
    ScriptedHostConfig config;
    if (section.contains("answers")) {
        const json& list = section["answers"];
        if (!list.is_array()) throw DataError("answers: expected a list of answers");
        for (size_t i = 0; i < list.size(); ++i)
            config.answers.push_back(readAnswer(list[i], "answers/" + std::to_string(i)));
    }
    for (const char* key : {"missing", "fail"}) {
        if (!section.contains(key)) continue;
        auto names = texts(section[key], key, true);
        (std::string(key) == "missing" ? config.missing : config.fail).insert(names.begin(), names.end());
    }
    if (section.contains("pictures")) {
        const json& v = section["pictures"];
        // A value that is no text becomes an empty path here, and the check below refuses both.
        // The path is compared part by part, so "a/../b" is refused while "a..b" passes.
        std::filesystem::path p(v.is_string() ? v.get<std::string>() : "");
        if (!v.is_string() || p.empty() || p.is_absolute() ||
            std::any_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; }))
            throw DataError("pictures: expected a folder under the assets folder (relative, without \"..\")");
        config.pictures = v.get<std::string>();
    }
    // record() tests `missing` first, so a name in both sets would never reach its "fail" entry.
    for (const std::string& m : config.missing)
        if (config.fail.count(m)) throw DataError("\"" + m + "\" is under both \"missing\" and \"fail\"");
    return config;
}

std::unique_ptr<ScriptedHost> makeScriptedHost(const json& section, HostCallRecorder onCall,
                                               std::string* error) {
    try {
        return std::make_unique<ScriptedHost>(readScriptedHostSection(section), std::move(onCall));
    } catch (const DataError& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

ScriptedHost::ScriptedHost(ScriptedHostConfig config, HostCallRecorder onCall)
    : config_(std::move(config)), onCall_(std::move(onCall)) {}

// mutex_ and due_ are declared after ui_ and so destroyed before it; the thread has to stop first,
// while a task can still use them.
ScriptedHost::~ScriptedHost() { ui_.stop(); }

// The caller holds mutex_. A call after removal throws unrecorded, while missing and failing
// methods are recorded before they throw. onCall_ runs under the lock, so it must not call back
// into the host.
void ScriptedHost::record(const std::string& method, const std::vector<std::string>& args) {
    if (detached_) throw rd::HostError(rd::HostError::Kind::Failed, "the scripted host has been removed");
    if (onCall_) onCall_(method, args);
    if (config_.missing.count(method))
        throw rd::HostError(rd::HostError::Kind::MissingMethod, "the host has no method " + method);
    if (config_.fail.count(method))
        throw rd::HostError(rd::HostError::Kind::Failed, "the host failed in " + method);
}

void ScriptedHost::call(const std::string& method, const std::vector<std::string>& args) {
    std::lock_guard lock(mutex_);
    record(method, args);
    rd::Engine* e = rd::Engine::currentOrNull();
    double now = e ? e->clock().unscaledTime : 0;
    long frame = e ? e->clock().frameCount : 0;
    // One call can queue several answers; made at 0.125 s with "after" 0.5, an answer is due at
    // 0.625 s. The stored pointer stays valid because config_.answers is not changed after
    // construction.
    for (const ScriptedAnswer& a : config_.answers)
        if (a.on == method) due_.push_back({now + a.after, frame, nextOrder_++, &a});
}

void ScriptedHost::runOnUiThread(std::function<void()> task) {
    {
        // The lock ends before the task runs: the task may use call() on the UI thread, which
        // would otherwise wait for a mutex held by the thread waiting for it.
        std::lock_guard lock(mutex_);
        record("runOnUiThread", {});
    }
    std::string error = ui_.runAndWait(std::move(task));
    if (error == "stopped")
        throw rd::HostError(rd::HostError::Kind::Failed, "the host's UI thread has stopped");
    // A failure inside the task is logged, not thrown, so the caller carries on.
    if (!error.empty()) rd::Log::error("host UI thread: " + error);
}

void ScriptedHost::attached(rd::HostLink& link) {
    inbox_ = link.sharedInbox();
    // A repeated attach takes the new inbox but keeps the picture server already running.
    if (config_.pictures.empty() || pictures_) return;
    const std::filesystem::path folder = link.engine().config().assetsDir / config_.pictures;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        rd::Log::error("scripted host: no picture folder " + folder.string());
        return;
    }
    // A server that cannot start is logged, and the host goes on with an empty picture address.
    try {
        pictures_ = std::make_unique<PictureServer>(folder);
    } catch (const std::exception& e) {
        rd::Log::error(std::string("scripted host: ") + e.what());
    }
}

std::string ScriptedHost::pictureAddress() const { return pictures_ ? pictures_->address() : ""; }

void ScriptedHost::frame(double unscaledTime) {
    rd::Engine* e = rd::Engine::currentOrNull();
    long frame = e ? e->clock().frameCount : 0;
    std::vector<Due> ready;
    {
        std::lock_guard lock(mutex_);
        // The test is negated so that ripe entries gather at the end, where they can be cut off.
        // The 1e-9 absorbs rounding in the summed times, and the strict frame comparison holds
        // back an answer with no delay until the next frame.
        auto split = std::stable_partition(due_.begin(), due_.end(), [&](const Due& d) {
            return !(d.time <= unscaledTime + 1e-9 && d.afterFrame < frame);
        });
        ready.assign(split, due_.end());
        due_.erase(split, due_.end());
    }
    // After a long frame several answers can be ripe together. They go out by due time, then by
    // order of queuing: a 0.1 s answer precedes a 0.2 s one queued just before it.
    std::stable_sort(ready.begin(), ready.end(), [](const Due& a, const Due& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    if (!inbox_) return;
    // The address is filled in when sending, since it is known only once the server runs.
    const std::string address = pictureAddress();
    for (const Due& d : ready) {
        const ScriptedAnswer& a = *d.answer;
        switch (a.arg.kind()) {
            case rd::ValueKind::Text:
                inbox_->send(a.object, a.method, withPictureAddress(a.arg.asText(), address));
                break;
            case rd::ValueKind::TextList: {
                std::vector<std::string> texts = a.arg.asTextList();
                for (std::string& t : texts) t = withPictureAddress(std::move(t), address);
                inbox_->send(a.object, a.method, std::move(texts));
                break;
            }
            default:
                inbox_->send(a.object, a.method);
                break;
        }
    }
}

void ScriptedHost::detached() {
    // Stopping comes before locking, because a task still running may need mutex_ to finish its
    // call. Answers still queued are then discarded, and later calls fail in record().
    ui_.stop();
    pictures_.reset();
    std::lock_guard lock(mutex_);
    detached_ = true;
    inbox_.reset();
    due_.clear();
}

size_t ScriptedHost::pendingAnswers() const {
    std::lock_guard lock(mutex_);
    return due_.size();
}

}  // namespace hosts
