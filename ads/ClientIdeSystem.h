#pragma once
// Channel commands to the host: each is logged, the listener waiting for its answer is recorded
// in the receiver (ClientIdeMessage), and the host method of that name is called with one text.
// Unlike the advertising bridge, failures are not swallowed: a missing host, a method the host
// lacks or an error inside it reaches the caller, and so does a missing receiver for the
// commands that need one. Main thread only.
#include <concepts>
#include <functional>
#include <string>
#include <vector>

#include "ads/ChannelObj.h"

using BoolListener = std::function<void(bool)>;
using ChannelListener = std::function<void(ChannelObj)>;
using PathListener = std::function<void(std::vector<std::string>)>;

class ClientIdeSystem {
public:
    ClientIdeSystem() = delete;

    /// Calls the host method `name` with the one text `parameter`; throws rd::HostError.
    static void ClientCell(const std::string& name, const std::string& parameter);
    /// A command; a video command ("ADShowVideo", "TestADShowVideo") makes `callback` the
    /// receiver's pending video listener, replacing any (none clears it).
    static void IS_ZENTA_CLIENT(const std::string& name, const std::string& parameter, BoolListener callback);
    /// A command whose answer is a channel description; `callback` queues for it.
    static void IS_ZENTA_CLIENT_CHANNEL(const std::string& name, const std::string& parameter,
                                        ChannelListener callback);
    /// A command whose answer is a list of paths; `callback` becomes the pending path listener.
    static void IS_ZENTA_AB_PATH(const std::string& name, const std::string& parameter,
                                 PathListener callback);

    // The forms of a command. With `test` set, the name sent is "Test" followed by `name`.
    static void Control(const std::string& name, PathListener callback);
    static void Control(const std::string& name, ChannelListener callback);
    static void Control(const std::string& name, const std::string& parameter, ChannelListener callback);
    static void Control(const std::string& name, const std::string& parameter, BoolListener callback);
    static void Control(const std::string& name, const std::string& parameter, bool test,
                        BoolListener callback);
    template <std::same_as<bool> B>
    static void Control(const std::string& name, const std::string& parameter, B test) {
        IS_ZENTA_CLIENT(withTest(name, test), parameter, nullptr);
    }
    static void Control(const std::string& name, const std::string& parameter);
    static void Control(const std::string& name);
    // Only an exact bool selects the test form: a text literal must not turn into a flag.
    template <std::same_as<bool> B>
    static void Control(const std::string& name, B test) {
        IS_ZENTA_CLIENT(withTest(name, test), "", nullptr);
    }

    static std::string withTest(const std::string& name, bool test) { return test ? "Test" + name : name; }
};
