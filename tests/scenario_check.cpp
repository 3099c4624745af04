// Runs a scenario through the game's executable and checks its event stream against the lines it
// must print: each expected line (a JSON object) must match a later event, in order, where
// matching means every key given is there with an equal value (numbers within 1e-3; a list of
// objects matches entries of the actual list in order). A line
// starting with "!" must match no event at all. Exit status 0 when all hold.
//   scenario_check REDOUBT SCENARIO EXPECTED
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

using json = nlohmann::json;

static bool matches(const json& want, const json& have) {
    if (want.is_number() && have.is_number())
        return std::abs(want.get<double>() - have.get<double>()) <=
               1e-3 * std::max(1.0, std::abs(want.get<double>()));
    if (want.is_object()) {
        if (!have.is_object()) return false;
        for (auto& [k, v] : want.items())
            if (!have.contains(k) || !matches(v, have[k])) return false;
        return true;
    }
    if (want.is_array()) {
        if (!have.is_array()) return false;
        // A list of objects (components, say) matches in order among the actual list's entries;
        // any other list matches element by element.
        bool objects = !want.empty();
        for (auto& w : want) objects = objects && w.is_object();
        if (objects) {
            size_t j = 0;
            for (auto& w : want) {
                while (j < have.size() && !matches(w, have[j])) ++j;
                if (j == have.size()) return false;
                ++j;
            }
            return true;
        }
        if (have.size() != want.size()) return false;
        for (size_t i = 0; i < want.size(); ++i)
            if (!matches(want[i], have[i])) return false;
        return true;
    }
    return want == have;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: scenario_check REDOUBT SCENARIO EXPECTED\n";
        return 2;
    }
    std::string cmd = std::string("'") + argv[1] + "' --headless --scenario '" + argv[2] + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return 2;
    std::vector<json> events;
    std::vector<std::string> raw;
    char buf[65536];
    std::string line;
    while (fgets(buf, sizeof buf, p)) {
        line += buf;
        if (line.empty() || line.back() != '\n') continue;
        line.pop_back();
        raw.push_back(line);
        try {
            events.push_back(json::parse(line));
        } catch (...) {
            std::cerr << "not a JSON line on standard output: " << line << "\n";
            pclose(p);
            return 1;
        }
        line.clear();
    }
    int rc = pclose(p);
    if (rc != 0) {
        std::cerr << "the run exited with status " << rc << "\n";
        return 1;
    }
    std::ifstream in(argv[3]);
    if (!in) {
        std::cerr << "cannot read " << argv[3] << "\n";
        return 1;
    }
    size_t at = 0;
    int n = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        ++n;
        if (line.empty() || line[0] == '#') continue;
        bool forbid = line[0] == '!';
        json want = json::parse(forbid ? line.substr(1) : line);
        if (forbid) {
            for (size_t i = 0; i < events.size(); ++i)
                if (matches(want, events[i])) {
                    std::cerr << argv[3] << ":" << n << ": forbidden line printed: " << raw[i] << "\n";
                    ok = false;
                }
            continue;
        }
        size_t i = at;
        while (i < events.size() && !matches(want, events[i])) ++i;
        if (i == events.size()) {
            std::cerr << argv[3] << ":" << n << ": no later line matches " << want.dump() << "\n";
            ok = false;
            continue;
        }
        at = i + 1;
    }
    if (!ok) {
        std::cerr << "--- the run printed:\n";
        for (auto& r : raw) std::cerr << r << "\n";
    }
    return ok ? 0 : 1;
}
