// The timing ring (when a frame's queries may be read), the median and 95th
// percentile of a set of times, the ring of recent samples and the stats table.

#include "FrameTimings.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives a ring through `frames` frames as the renderer does and says, for
// each frame read, at the start of which frame it was read and from which
// slot; then what the end of the run drains.
struct RingRun {
    // Frames that were still waiting when the run ended have no entry here; they are in drained.
    std::map<std::uint64_t, std::uint64_t> readAt; // frame read -> frame then starting
    std::map<std::uint64_t, std::size_t> writtenTo;
    // Filled both by the reads during the run and by the final drain, so it covers every frame
    // that was read.
    std::map<std::uint64_t, std::size_t> readFrom;
    std::vector<std::uint64_t> drained;
};

// beginFrame() names the slot that the new frame will write and, if that slot still holds an
// unread frame, the number of that frame. The old results must be read before the slot is written
// again, so both come from the same turn. With 2 slots, frames 0 and 1 find nothing due and frame
// 2 reads frame 0.
RingRun runRing(std::size_t slots, std::uint64_t frames) {
    TimingRing ring(slots);
    RingRun run;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
        const TimingRing::Turn turn = ring.beginFrame();
        if (turn.dueFrame) {
            run.readAt[*turn.dueFrame] = frame;
            run.readFrom[*turn.dueFrame] = turn.slot;
        }
        run.writtenTo[frame] = turn.slot;
    }
    for (const TimingRing::Pending& pending : ring.drain()) {
        run.drained.push_back(pending.frame);
        run.readFrom[pending.frame] = pending.slot;
    }
    return run;
}

TEST(TimingRing, AFrameIsReadOnlyAfterTheFramesItWaitsForAndFromTheSlotItWroteTo) {
    // One slot is the tightest ring: each frame is read as the very next one starts.
    for (std::size_t slots : {1u, 2u, 4u, 7u}) {
        SCOPED_TRACE(slots);
        const std::uint64_t frames = 20;
        const RingRun run = runRing(slots, frames);
        for (std::uint64_t frame = 0; frame < frames; ++frame) {
            // at() throws for a frame that was never read, so a lost frame fails the test instead
            // of passing as slot 0.
            EXPECT_EQ(run.readFrom.at(frame), run.writtenTo.at(frame)) << "frame " << frame;
            const auto read = run.readAt.find(frame);
            if (read == run.readAt.end())
                continue;
            // slots - 1 whole frames drawn in between, and the slot not yet
            // reused: the frame now starting is the one that reuses it.
            EXPECT_EQ(read->second, frame + slots) << "frame " << frame;
        }
        // The last `slots` frames were never due, and the end reads them in order.
        std::vector<std::uint64_t> lastOnes;
        // With 4 slots and 20 frames these are frames 16 to 19.
        for (std::uint64_t frame = frames - slots; frame < frames; ++frame)
            lastOnes.push_back(frame);
        EXPECT_EQ(run.drained, lastOnes);
        EXPECT_EQ(run.readAt.size() + run.drained.size(), frames) << "every frame read exactly once";
    }
}

// Three frames never come back to a used slot in a ring of four, so nothing falls due before the
// drain.
TEST(TimingRing, ARunShorterThanTheRingReadsEverythingAtTheEnd) {
    const RingRun run = runRing(4, 3);
    EXPECT_TRUE(run.readAt.empty());
    EXPECT_EQ(run.drained, (std::vector<std::uint64_t>{0, 1, 2}));
}

// Draining empties the ring but does not restart the numbering. The next two frames are 2 and 3
// and find empty slots, and the one after them reuses the slot of frame 2.
TEST(TimingRing, AfterADrainFramesGoOnFromTheEmptyRing) {
    TimingRing ring(2);
    ring.beginFrame();
    ring.beginFrame();
    ASSERT_EQ(ring.drain().size(), 2u);
    EXPECT_TRUE(ring.drain().empty());
    EXPECT_FALSE(ring.beginFrame().dueFrame);
    EXPECT_FALSE(ring.beginFrame().dueFrame);
    EXPECT_EQ(ring.beginFrame().dueFrame, std::optional<std::uint64_t>(2));
}

struct SpreadCase {
    const char* name;
    std::vector<double> samples;
    double median;
    double p95;
};

void PrintTo(const SpreadCase& c, std::ostream* os) { *os << c.name; }

class SpreadOf : public ::testing::TestWithParam<SpreadCase> {};

// The percentile is always one of the samples, the one at rank ceil(0.95 * n): for three samples
// that is ceil(2.85) = 3, the largest. The median of an even count averages the two middle values,
// so 4, 8, 1, 2 gives (2 + 4) / 2 = 3.
TEST_P(SpreadOf, GivesTheMedianAndTheNearestRank95thPercentile) {
    const SpreadCase& c = GetParam();
    const Spread spread = spreadOf(c.samples);
    EXPECT_DOUBLE_EQ(spread.median, c.median);
    EXPECT_DOUBLE_EQ(spread.p95, c.p95);
}

std::vector<double> oneTo(int n, bool reversed = false) {
    std::vector<double> values;
    for (int i = 1; i <= n; ++i)
        values.push_back(reversed ? n + 1 - i : i);
    return values;
}

// No samples give zeros, not an error. One slow frame in twenty sits at rank 20, just past the
// percentile; with two, the lesser one, 40, moves into rank 19 and shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpreadOf,
    ::testing::Values(SpreadCase{"None", {}, 0, 0}, SpreadCase{"One", {2.5}, 2.5, 2.5},
                      SpreadCase{"TwoAreAveraged", {1, 3}, 2, 3},
                      SpreadCase{"OddCountUnsorted", {9, 1, 5}, 5, 9},
                      SpreadCase{"EvenCountUnsorted", {4, 8, 1, 2}, 3, 8},
                      SpreadCase{"Repeated", {7, 7, 7, 7, 7}, 7, 7},
                      // 95 % of 20 is 19: the 19th smallest, not the largest.
                      SpreadCase{"Twenty", oneTo(20), 10.5, 19},
                      SpreadCase{"TwentyReversed", oneTo(20, true), 10.5, 19},
                      // ceil(0.95 * 21) = 20.
                      SpreadCase{"TwentyOne", oneTo(21), 11, 20},
                      SpreadCase{"Hundred", oneTo(100), 50.5, 95},
                      SpreadCase{"OneSlowFrameInTwenty",
                                 {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 50}, 1, 1},
                      SpreadCase{"TwoSlowFramesInTwenty",
                                 {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 40, 50}, 1, 40}),
    [](const ::testing::TestParamInfo<SpreadCase>& info) { return std::string(info.param.name); });

TEST(SampleRing, KeepsTheLastSamplesOldestFirst) {
    SampleRing ring(3);
    EXPECT_TRUE(ring.empty());
    // An empty ring reports 0 as its latest value, so only empty() tells that apart from a real
    // sample of 0.
    EXPECT_EQ(ring.latest(), 0.0);
    ring.add(1);
    ring.add(2);
    EXPECT_EQ(ring.values(), (std::vector<double>{1, 2}));
    // Five values have now gone into three places, so 1 and 2 are overwritten; values() must still
    // start at the oldest one left, wherever it is stored.
    for (double v : {3, 4, 5})
        ring.add(v);
    EXPECT_EQ(ring.values(), (std::vector<double>{3, 4, 5}));
    EXPECT_EQ(ring.latest(), 5.0);
    ring.add(6);
    EXPECT_EQ(ring.values(), (std::vector<double>{4, 5, 6}));
    EXPECT_EQ(ring.size(), 3u);
}

TEST(StatsTable, HasAHeaderARowPerPassAndTheFrameWithTheirFigures) {
    // Room for ten samples, so none of the three added for each pass is dropped.
    TimingLog log(10);
    for (std::size_t pass = 0; pass < passCount; ++pass)
        for (double ms : {1.0, 2.0, 3.0}) {
            // Scaling by the pass number gives each row its own figures, so swapped rows would be
            // noticed. The second pass gets 2, 4 and 6, a median of 4 and a 95th percentile of 6.
            // All figures are whole numbers, which rounding to a few decimals leaves intact.
            log.gpu[pass].add(ms * (pass + 1));
            log.cpu[pass].add(ms * 10);
        }
    log.frameGpu.add(15);
    log.frameCpu.add(30);
    std::istringstream table(statsTable(log));
    std::string line;
    ASSERT_TRUE(std::getline(table, line));
    EXPECT_NE(line.find("GPU median"), std::string::npos) << line;
    EXPECT_NE(line.find("CPU p95"), std::string::npos) << line;
    std::vector<std::string> names;
    for (std::size_t pass = 0; pass < passCount; ++pass)
        names.push_back(passName(static_cast<Pass>(pass)));
    // The row for the whole frame is expected last, after the passes in the order of their enum.
    names.push_back("frame");
    for (std::size_t row = 0; row < names.size(); ++row) {
        ASSERT_TRUE(std::getline(table, line)) << "no row for " << names[row];
        // The row must begin with the name. A mismatch stops the test here, because the next step
        // cuts off the name's length.
        ASSERT_EQ(line.rfind(names[row], 0), 0u) << line;
        std::istringstream figures(line.substr(names[row].size()));
        double gpuMedian = 0, gpuP95 = 0, cpuMedian = 0, cpuP95 = 0;
        ASSERT_TRUE(figures >> gpuMedian >> gpuP95 >> cpuMedian >> cpuP95) << line;
        if (row < passCount) {
            EXPECT_DOUBLE_EQ(gpuMedian, 2.0 * (row + 1));
            EXPECT_DOUBLE_EQ(gpuP95, 3.0 * (row + 1));
            EXPECT_DOUBLE_EQ(cpuMedian, 20);
            EXPECT_DOUBLE_EQ(cpuP95, 30);
        } else {
            // The frame has a single sample for each clock, so its median and its percentile are
            // the same value.
            EXPECT_DOUBLE_EQ(gpuMedian, 15);
            EXPECT_DOUBLE_EQ(cpuP95, 30);
        }
    }
    EXPECT_FALSE(std::getline(table, line)) << "more than the frame's row: " << line;
}

} // namespace
