// The timing ring, the spread of a set of times and the stats table.

#include "FrameTimings.h"

#include <algorithm>
#include <cstdio>

// Decides which query slot a frame uses and when its earlier frame is due, and turns the samples
// kept in rings into a printed table. statsTable takes each SampleRing's values through spreadOf
// to a row. The ring counts frames without touching GL, so the caller must do the reads it
// announces.
const char* passName(Pass pass) {
    switch (pass) {
    case Pass::Uploads: return "uploads, tile lists";
    case Pass::Geometry: return "geometry";
    case Pass::Lighting: return "lighting";
    case Pass::ToneMap: return "tone mapping";
    case Pass::DepthCopy: return "depth copy";
    case Pass::Markers: return "markers";
    }
    return "";
}

// At least one slot, as beginFrame and drain divide by the count.
TimingRing::TimingRing(std::size_t slots) : slotCount(std::max<std::size_t>(slots, 1)) {}

TimingRing::Turn TimingRing::beginFrame() {
    Turn turn{static_cast<std::size_t>(nextFrame % slotCount), std::nullopt};
    // Unread frames never outnumber the slots. With 4 slots, frames 0 to 3 have nothing due; frame
    // 4 takes slot 0 and hands back frame 0, which counts as read from here on.
    if (nextFrame - firstUnread == slotCount)
        turn.dueFrame = firstUnread++;
    ++nextFrame;
    return turn;
}

std::vector<TimingRing::Pending> TimingRing::drain() {
    std::vector<Pending> pending;
    // nextFrame runs on, so the slot sequence continues after a drain and the next slotCount
    // frames have nothing due.
    for (; firstUnread < nextFrame; ++firstUnread)
        pending.push_back({firstUnread, static_cast<std::size_t>(firstUnread % slotCount)});
    return pending;
}

Spread spreadOf(std::vector<double> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    Spread spread;
    // Four samples average indices 1 and 2; three take index 1.
    spread.median = n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
    // Nearest rank: the ceil(0.95 n)-th smallest, counted from 1; in integers,
    // so that 0.95 * 20 is 19 and not 19.000000000000004.
    spread.p95 = samples[(95 * n + 99) / 100 - 1];
    return spread;
}

void SampleRing::add(double value) {
    if (capacity == 0)
        return;
    if (samples.size() < capacity) {
        samples.push_back(value);
        return;
    }
    // Once full, next is the oldest sample. With capacity 3, adding 1, 2, 3, 4 stores 4, 2, 3 and
    // leaves next at 1, which values() unrolls to 2, 3, 4.
    samples[next] = value;
    next = (next + 1) % capacity;
}

std::vector<double> SampleRing::values() const {
    // Until the ring is full next is 0, so this copies everything and the insert below adds
    // nothing.
    std::vector<double> ordered(samples.begin() + static_cast<std::ptrdiff_t>(next), samples.end());
    ordered.insert(ordered.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(next));
    return ordered;
}

TimingLog::TimingLog(std::size_t framesKept)
    : gpu(passCount, SampleRing(framesKept)),
      cpu(passCount, SampleRing(framesKept)),
      frameGpu(framesKept),
      frameCpu(framesKept) {}

namespace {

std::string row(const char* name, const SampleRing& gpu, const SampleRing& cpu) {
    const Spread g = spreadOf(gpu.values());
    const Spread c = spreadOf(cpu.values());
    char line[128];
    std::snprintf(line, sizeof line, "%-20s %10.3f %10.3f %10.3f %10.3f\n", name, g.median, g.p95, c.median, c.p95);
    return line;
}

} // namespace

std::string statsTable(const TimingLog& log) {
    char header[128];
    std::snprintf(header, sizeof header, "%-20s %10s %10s %10s %10s\n", "ms", "GPU median", "GPU p95", "CPU median",
                  "CPU p95");
    std::string table = header;
    // The cast relies on Pass counting up from 0 with passCount enumerators.
    for (std::size_t i = 0; i < passCount; ++i)
        table += row(passName(static_cast<Pass>(i)), log.gpu[i], log.cpu[i]);
    return table + row("frame", log.frameGpu, log.frameCpu);
}
