/*
 * Queues calls and tasks from any thread under one mutex and hands them over as a batch, which the
 * receiver runs without holding the lock.
 */
#include "engine/android.h"

namespace rd {

void HostInbox::send(std::string object, std::string method) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(object), std::move(method), Value{}, {}});
}

void HostInbox::send(std::string object, std::string method, std::string arg) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(object), std::move(method), Value(std::move(arg)), {}});
}

void HostInbox::send(std::string object, std::string method, std::vector<std::string> args) {
    std::lock_guard lock(mutex_);
    entries_.push_back({std::move(object), std::move(method), Value(std::move(args)), {}});
}

void HostInbox::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    // The set `task` marks this entry as work; its object and method stay empty.
    entries_.push_back({{}, {}, Value{}, std::move(task)});
}

std::vector<HostInbox::Entry> HostInbox::take() {
    std::lock_guard lock(mutex_);
    std::vector<Entry> out;
    // Entries queued after this swap belong to the next batch.
    out.swap(entries_);
    return out;
}

size_t HostInbox::pending() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace rd
