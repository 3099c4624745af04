#include <condition_variable>
#include <deque>
#include <future>

#include "engine/android.h"

namespace rd {

// Shared with the thread itself, so a thread that must finish on its own (the destructor ran on
// it) never touches a destroyed object.
struct TaskThread::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::function<void(const std::string&)> onError;
};

void TaskThread::run(const std::shared_ptr<State>& s) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->stopping || !s->tasks.empty(); });
            if (s->tasks.empty()) return;
            task = std::move(s->tasks.front());
            s->tasks.pop_front();
        }
        std::string error;
        try {
            task();
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty()) error = "error";
        } catch (...) {
            error = "unknown error";
        }
        // What the task captured (activity handles...) is released here, before the next task.
        task = nullptr;
        if (!error.empty() && s->onError) s->onError(error);
    }
}

TaskThread::TaskThread(std::function<void(const std::string&)> onError) : state_(std::make_shared<State>()) {
    state_->onError = std::move(onError);
    thread_ = std::thread([s = state_] { run(s); });
    id_ = thread_.get_id();
}

TaskThread::~TaskThread() { stop(); }

bool TaskThread::post(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return false;
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
    return true;
}

std::string TaskThread::runAndWait(std::function<void()> task) {
    auto result = std::make_shared<std::promise<std::string>>();
    std::future<std::string> done = result->get_future();
    auto wrapped = [result, task = std::move(task)]() mutable {
        std::string error;
        try {
            task();
        } catch (const std::exception& e) {
            error = *e.what() ? e.what() : "error";
        } catch (...) {
            error = "unknown error";
        }
        // What the task captured (activity handles...) is gone before the caller goes on.
        task = nullptr;
        result->set_value(error);
    };
    if (std::this_thread::get_id() == id_) {
        // Waiting for ourselves would never end: run it in place.
        wrapped();
        return done.get();
    }
    if (!post(std::move(wrapped))) return "stopped";
    return done.get();
}

void TaskThread::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (!thread_.joinable()) return;
    if (std::this_thread::get_id() == id_)
        thread_.detach();
    else
        thread_.join();
}

}  // namespace rd
