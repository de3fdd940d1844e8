// The import's progress line.

#include "ImportProgress.h"

// A ticker thread sleeps until start + after, then redraws the line from whatever stage() stored
// last, until the destructor draws the closing line and joins it. The mutex guards the stage
// fields, finished, shown and drawnLength.
ImportProgress::ImportProgress(std::string name, std::FILE* out, std::chrono::milliseconds after)
    : name(std::move(name)), out(out), after(after), ticker([this] { tick(); }) {}

ImportProgress::~ImportProgress() {
    std::unique_lock<std::mutex> lock(mutex);
    // Set under the same lock as the last draw, so the ticker cannot redraw after the line has
    // ended.
    finished = true;
    if (shown || std::chrono::steady_clock::now() - start >= after)
        draw(lock, true);
    // The ticker must retake the mutex to leave its wait; joining with it held would deadlock.
    lock.unlock();
    wake.notify_all();
    ticker.join();
}

void ImportProgress::stage(const std::string& stageName, std::size_t stepsDone, std::size_t steps) {
    const std::lock_guard<std::mutex> lock(mutex);
    what = stageName;
    done = stepsDone;
    total = steps;
}

double ImportProgress::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ImportProgress::tick() {
    std::unique_lock<std::mutex> lock(mutex);
    if (wake.wait_until(lock, start + after, [this] { return finished; }))
        return;
    while (!finished) {
        draw(lock, false);
        wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return finished; });
    }
}

// Each redraw returns to the line's start and covers a longer line before it
// with spaces; the last one ends the line.
void ImportProgress::draw(std::unique_lock<std::mutex>&, bool last) {
    std::string line = "\rdeferred: importing " + name + ": ";
    if (last)
        line += std::uncaught_exceptions() > exceptionsAtStart ? "failed" : "done";
    else if (total > 0)
        line += what + " " + std::to_string(done) + " of " + std::to_string(total);
    else
        line += what;
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, " (%.1f s)", seconds());
    line += elapsed;
    const std::size_t length = line.size();
    if (length < drawnLength) line.append(drawnLength - length, ' ');
    // The length without padding: after a line of 60, one of 50 gets 10 spaces and stores 50.
    drawnLength = length;
    if (last) line += '\n';
    std::fputs(line.c_str(), out);
    std::fflush(out);
    shown = true;
}
