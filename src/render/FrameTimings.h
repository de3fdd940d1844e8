#pragma once
// What a frame costs, without GL: the passes timed, the ring that says when
// a frame's timer queries may be read, and the medians and 95th percentiles
// of the times read back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The parts of a frame that are timed, in the order a frame runs them.
// Lighting holds the blend pass's forward lighting too, and the tone
// mapping where the lighting pass does it itself. Only linear frames with
// BLEND materials (or told to, Renderer::setSeparateToneMapping) draw a
// tone-mapping pass; the others skip it.
enum class Pass { Uploads, Geometry, Lighting, ToneMap, DepthCopy, Markers };
constexpr std::size_t passCount = 6;
// "uploads, tile lists", "geometry", "lighting", "tone mapping", "depth
// copy", "markers".
const char* passName(Pass pass);

// Hands out the query slots of the frames in flight. Frame f writes its
// queries into slot f % slots and is read back when frame f + slots is about
// to reuse that slot, so `slots - 1` whole frames lie between issuing a
// query and reading it, and the read never waits for the GPU.
class TimingRing {
public:
    explicit TimingRing(std::size_t slots);

    struct Turn {
        std::size_t slot;                     // where the starting frame writes its queries
        std::optional<std::uint64_t> dueFrame; // the earlier frame in that slot, to read first
    };
    // Starts the next frame.
    Turn beginFrame();
    // The frames issued but not yet read, oldest first: the end of a run
    // reads them, waiting if it must. The ring is empty afterwards.
    struct Pending {
        std::uint64_t frame;
        std::size_t slot;
    };
    std::vector<Pending> drain();

    std::size_t slots() const { return slotCount; }

private:
    std::size_t slotCount;
    std::uint64_t nextFrame = 0;
    std::uint64_t firstUnread = 0;
};

// The median and the 95th percentile of some times, in milliseconds.
struct Spread {
    double median = 0;
    double p95 = 0;
};
// The median of an even count is the mean of the two middle values; the
// 95th percentile is the nearest rank (the smallest value that at least 95 %
// of the samples do not exceed). Both 0 for no samples.
Spread spreadOf(std::vector<double> samples);

// The last `capacity` samples of one time, oldest first once full.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity) : capacity(capacity) {}
    void add(double value);
    // Oldest first.
    std::vector<double> values() const;
    std::size_t size() const { return samples.size(); }
    bool empty() const { return samples.empty(); }
    double latest() const { return samples.empty() ? 0.0 : samples[(next + samples.size() - 1) % samples.size()]; }

private:
    std::size_t capacity;
    std::size_t next = 0; // where the next sample goes once full
    std::vector<double> samples;
};

// The times of the last frames: each pass's on the GPU and on the CPU, and
// the whole frame's. Milliseconds.
struct TimingLog {
    explicit TimingLog(std::size_t framesKept);

    std::vector<SampleRing> gpu;  // one per pass
    std::vector<SampleRing> cpu;  // one per pass
    SampleRing frameGpu;          // first pass's start to the last pass's end
    SampleRing frameCpu;          // from a frame's start to the next frame's
};

// One row per pass and one for the whole frame, each with the median and the
// 95th percentile of its GPU and CPU time; a header line first.
std::string statsTable(const TimingLog& log);
