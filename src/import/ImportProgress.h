#pragma once
// The line on standard error that shows how an import is getting on: it
// appears once the import has taken a second, is redrawn in place while it
// goes on, and ends when the import does, saying whether it was done or
// failed. A short import prints nothing.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

class ImportProgress {
public:
    // Writes to `out` once `after` has passed; a thread of its own redraws
    // the line every tenth of a second.
    explicit ImportProgress(std::string name, std::FILE* out = stderr,
                            std::chrono::milliseconds after = std::chrono::seconds(1));
    // Ends a shown line with how long the whole import took: "failed" where
    // the destructor runs while an exception thrown since construction
    // unwinds the import, else "done".
    ~ImportProgress();
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

    // What the import is doing now ("reading", "textures"), with a count of
    // its steps when it has them (total 0: none).
    void stage(const std::string& what, std::size_t done = 0, std::size_t total = 0);

private:
    void tick();
    void draw(std::unique_lock<std::mutex>& lock, bool last);
    double seconds() const;

    const std::string name;
    std::FILE* const out;
    const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    const std::chrono::milliseconds after;
    const int exceptionsAtStart = std::uncaught_exceptions();
    std::mutex mutex;
    std::condition_variable wake;
    std::string what = "reading";
    std::size_t done = 0, total = 0;
    bool finished = false;
    bool shown = false;
    std::size_t drawnLength = 0;
    std::thread ticker;
};
