/*
 * Carries commands from the game to the host. The Control forms fill in missing arguments and pick
 * one of three routes, which differ in the receiver slot they store the listener in. A route logs
 * first, then stores the listener, then calls ClientCell, so an answer that arrives during the
 * call already finds its listener. If the call throws, the listener stays stored.
 */
#include "ads/ClientIdeSystem.h"

#include "ads/ClientIde.h"
#include "ads/ClientIdeMessage.h"
#include "engine/android.h"
#include "engine/log.h"

namespace {

void logCell(const char* colour, const std::string& name, const std::string& parameter) {
    rd::Log::info(std::string("<color=") + colour + "> ============== Cell: " + name +
                  " , parame: " + parameter + " ============ </color>");
}

// Searched for on each use instead of being kept. The routes call it ahead of ClientCell, so a
// missing receiver stops the command before the host sees it.
ClientIdeMessage& receiver() {
    auto* r = rd::Engine::current().findFirst<ClientIdeMessage>();
    if (!r) throw rd::SetupError("no active ClientIdeMessage in the loaded scenes");
    return *r;
}

}  // namespace

void ClientIdeSystem::ClientCell(const std::string& name, const std::string& parameter) {
    rd::AndroidActivity activity = rd::AndroidActivity::current();
    activity.call(name, {parameter});
}

void ClientIdeSystem::IS_ZENTA_CLIENT(const std::string& name, const std::string& parameter,
                                      BoolListener callback) {
    logCell("#005aff", name, parameter);
    // The name is compared after any "Test" prefix was added, hence the two constants. Other
    // commands drop their callback and work without a receiver.
    if (name == ClientIde::Video || name == ClientIde::TestVideo) receiver().Action = std::move(callback);
    ClientCell(name, parameter);
}

void ClientIdeSystem::IS_ZENTA_CLIENT_CHANNEL(const std::string& name, const std::string& parameter,
                                              ChannelListener callback) {
    logCell("#fbff00", name, parameter);
    // Appending lets several requests wait at once, whereas Action and ActionAb hold one listener
    // each.
    receiver().ActionCh.push_back(std::move(callback));
    ClientCell(name, parameter);
}

void ClientIdeSystem::IS_ZENTA_AB_PATH(const std::string& name, const std::string& parameter,
                                       PathListener callback) {
    logCell("#fbff00", name, parameter);
    receiver().ActionAb = std::move(callback);
    ClientCell(name, parameter);
}

void ClientIdeSystem::Control(const std::string& name, PathListener callback) {
    IS_ZENTA_AB_PATH(name, "", std::move(callback));
}
void ClientIdeSystem::Control(const std::string& name, ChannelListener callback) {
    IS_ZENTA_CLIENT_CHANNEL(name, "", std::move(callback));
}
void ClientIdeSystem::Control(const std::string& name, const std::string& parameter,
                              ChannelListener callback) {
    IS_ZENTA_CLIENT_CHANNEL(name, parameter, std::move(callback));
}
void ClientIdeSystem::Control(const std::string& name, const std::string& parameter, BoolListener callback) {
    IS_ZENTA_CLIENT(name, parameter, std::move(callback));
}
void ClientIdeSystem::Control(const std::string& name, const std::string& parameter, bool test,
                              BoolListener callback) {
    IS_ZENTA_CLIENT(withTest(name, test), parameter, std::move(callback));
}
void ClientIdeSystem::Control(const std::string& name, const std::string& parameter) {
    IS_ZENTA_CLIENT(name, parameter, nullptr);
}
void ClientIdeSystem::Control(const std::string& name) { IS_ZENTA_CLIENT(name, "", nullptr); }
