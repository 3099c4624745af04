/*
 * Signs in a fixed local user and keeps each leaderboard as a JSON file. A report loads the whole
 * file, adds or raises the player's entry, sorts, trims and writes everything back; no scores are
 * held in memory between calls. A missing file simply starts an empty board, while for an
 * unreadable one the report first tries to rename it out of the way. Reading a board never changes
 * its file.
 */
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/services.h"
#include "engine/services/service_files.h"

namespace rd {

namespace {

// A leaderboard file is a short list; anything bigger is not one of ours.
constexpr std::uintmax_t kMaxFileBytes = 1u << 20;
constexpr size_t kMaxEntries = 100;
constexpr size_t kMaxNameBytes = 64;

enum class Loaded { Missing, Ok, Broken };

// Appends to out as it goes, so a Broken result can leave the entries before the bad one in it;
// callers must discard them.
Loaded load(const std::filesystem::path& file, std::vector<LeaderboardEntry>& out) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return Loaded::Missing;
    auto size = std::filesystem::file_size(file, ec);
    // The size is checked before reading, so an oversized file is never pulled into memory.
    if (ec || size > kMaxFileBytes) return Loaded::Broken;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) return Loaded::Broken;
    // With exceptions switched off, a syntax error gives a discarded value, which the next test
    // catches.
    json j = json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("scores") || !j["scores"].is_array())
        return Loaded::Broken;
    for (const json& e : j["scores"]) {
        // One malformed entry rejects the whole file; skipping it would lose that score at the
        // next rewrite.
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("score") ||
            !e["score"].is_number_integer() || !e.contains("date") || !e["date"].is_string())
            return Loaded::Broken;
        out.push_back(
            {e["name"].get<std::string>(), e["score"].get<std::int64_t>(), e["date"].get<std::string>()});
    }
    return Loaded::Ok;
}

// Keeps what cannot be read instead of writing over it.
void moveAside(const std::filesystem::path& file) {
    std::filesystem::path target = file.string() + ".broken-" + services::utcNow();
    std::error_code ec;
    // The plain name is tried first, then the endings "-2", "-3" and so on, so an earlier kept
    // file is not replaced.
    for (int n = 2; std::filesystem::exists(target, ec); ++n)
        target = file.string() + ".broken-" + services::utcNow() + "-" + std::to_string(n);
    std::filesystem::rename(file, target, ec);
    if (ec)
        Log::warning("leaderboard: cannot move " + file.string() + " aside: " + ec.message());
    else
        Log::warning("leaderboard: " + file.string() + " was unreadable; kept as " + target.string());
}

}  // namespace

DesktopGameServices::DesktopGameServices(std::filesystem::path dataDir, std::string userName)
    : dataDir_(std::move(dataDir)), userName_(std::move(userName)) {
    if (userName_.empty()) {
        const char* user = std::getenv("USER");
        userName_ = user && *user ? user : "Player";
    }
    if (userName_.size() > kMaxNameBytes) userName_.resize(kMaxNameBytes);
}

bool DesktopGameServices::authenticate(std::string& userName, std::string&) {
    userName = userName_;
    return true;
}

std::filesystem::path DesktopGameServices::fileOf(const std::string& leaderboard) const {
    std::string stem = services::fileStem(leaderboard);
    if (stem.empty()) return {};
    return dataDir_ / "leaderboards" / (stem + ".json");
}

std::vector<LeaderboardEntry> DesktopGameServices::read(const std::string& leaderboard) const {
    std::vector<LeaderboardEntry> entries;
    std::filesystem::path file = fileOf(leaderboard);
    // An empty path means the identifier gave no file name. The order comes from the file, which
    // reportScore writes sorted.
    if (file.empty() || load(file, entries) != Loaded::Ok) return {};
    return entries;
}

bool DesktopGameServices::reportScore(const std::string& userName, const std::string& leaderboard,
                                      std::int64_t score, std::string& error) {
    std::filesystem::path file = fileOf(leaderboard);
    if (file.empty()) {
        error = "the leaderboard identifier must be 1 to 64 bytes long";
        return false;
    }
    std::vector<LeaderboardEntry> entries;
    if (load(file, entries) == Loaded::Broken) {
        moveAside(file);
        entries.clear();
    }
    auto mine = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.name == userName; });
    if (mine != entries.end()) {
        // With a best of 50, a report of 40 or 50 succeeds without writing, and the date stays
        // that of the first 50.
        if (score <= mine->score) return true;  // reported; not a new best
        mine->score = score;
        mine->date = services::utcNow();
    } else {
        entries.push_back({userName, score, services::utcNow()});
    }
    // Being stable, the sort leaves a new or raised score behind equal ones already there: whoever
    // reached it first stays ahead.
    std::stable_sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.score > b.score; });
    // Trimming must follow the sort so that the lowest score goes. On a full board, a new player's
    // score below the other 100 is cut here.
    if (entries.size() > kMaxEntries) entries.resize(kMaxEntries);

    json scores = json::array();
    for (auto& e : entries) scores.push_back({{"name", e.name}, {"score", e.score}, {"date", e.date}});
    json doc = {{"leaderboard", leaderboard}, {"scores", scores}};
    // An empty text from replaceFile means success, so it serves as both the error and the result.
    error = services::replaceFile(file, doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n");
    return error.empty();
}

}  // namespace rd
