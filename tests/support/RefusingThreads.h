#pragma once
// A thread maker that runs out, as a system at its thread limit does: it
// makes the first `made` threads asked of it and refuses every later one
// with the std::system_error that std::thread throws.

#include "WorkerGroup.h"

#include <cerrno>
#include <cstddef>
#include <memory>
#include <system_error>

inline ThreadMaker refusingAfter(std::size_t made) {
    const auto asked = std::make_shared<std::size_t>(0);
    return [made, asked](std::function<void()> work) {
        if ((*asked)++ >= made) throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
        return std::thread(std::move(work));
    };
}
