/*
 * Keeps the playback state and clock of a video: onFrame advances the time while playing and, at
 * the end, loops or stops. Disabling the component stops it and resets the time, so enabling it
 * again starts from zero, and only if playOnAwake is set.
 */
#include <cmath>

#include "engine/engine.h"
#include "engine/ui.h"

namespace rd {

void VideoPlayer::describe(Describe<VideoPlayer>& d) {
    d.field("source", &VideoPlayer::source)
        .field("clip", &VideoPlayer::clip)
        .field("url", &VideoPlayer::url)
        .field("playOnAwake", &VideoPlayer::playOnAwake)
        .field("isLooping", &VideoPlayer::isLooping)
        .field("playbackSpeed", &VideoPlayer::playbackSpeed)
        .field("length", &VideoPlayer::length);
    d.op("play", &VideoPlayer::play).op("pause", &VideoPlayer::pause).op("stop", &VideoPlayer::stop);
}

// Ignored while inactive or disabled; the request is not remembered.
void VideoPlayer::play() {
    if (isActiveAndEnabled()) playing_ = true;
}
void VideoPlayer::pause() { playing_ = false; }
void VideoPlayer::stop() {
    playing_ = false;
    time_ = 0;
}

void VideoPlayer::onEnable() {
    if (playOnAwake) play();
}
void VideoPlayer::onDisable() { stop(); }

void VideoPlayer::onFrame() {
    if (!playing_) return;
    // Video runs in real time: pausing the game does not freeze it.
    time_ += static_cast<double>(object().engine().clock().unscaledDeltaTime) * playbackSpeed;
    // A length of 0 means no known end, so time runs on. When looping, fmod keeps the overshoot:
    // with length 1, a time of 1.25 becomes 0.25.
    if (length > 0 && time_ >= length) {
        if (isLooping)
            time_ = std::fmod(time_, static_cast<double>(length));
        else
            stop();
    }
}

}  // namespace rd
