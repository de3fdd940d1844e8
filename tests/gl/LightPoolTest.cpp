// The light pool against the light block: which records and counts each
// upload writes, dense indices as lights come and go, the refusals of a full
// pool and of lights that are not live, and each record as the shader reads it.

#include "Lights.h"

#include "FreshProcess.h"
#include "GLRecorder.h"
#include "GLTest.h"
#include "ProcessState.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The exact text a full pool throws, in Russian: the light source was not found, or the limit is
// reached. The tests compare it character by character, so rewording it in the pool means changing
// it here as well.
const char* const notFound = "Запрашиваемый источник освещения не найден, либо достигнут лимит";
const char* const notLive = "Попытка использовать ссылку на пустой или некорректный источник";

// Byte offset of the live-light count in the block. It follows 300 records of 64 bytes each: 300 *
// 64 = 19200.
constexpr int countOffset = 19200;

struct SubWrite {
    long long offset;
    long long size;
    std::vector<std::uint8_t> bytes;
};

// The glBufferSubData calls that `upload` makes.
template <typename Upload> std::vector<SubWrite> writesOf(Upload upload) {
    // The recorder has to exist before upload() runs, otherwise the calls would go by unrecorded.
    GLRecorder rec;
    upload();
    std::vector<SubWrite> out;
    // Argument 0 of glBufferSubData is the target, so arguments 1 and 2 are the offset and the
    // size. The target is dropped, which means that writes to different buffers can be told apart
    // by their order alone.
    for (const GLCall& c : rec.named("glBufferSubData"))
        out.push_back({c.i(1), c.i(2), c.data});
    return out;
}

// Copies n raw bytes, so p must point to at least that many. The braces pick the iterator-range
// constructor, since pointers cannot become byte elements.
std::vector<std::uint8_t> bytesOf(const void* p, std::size_t n) {
    auto b = static_cast<const std::uint8_t*>(p);
    return {b, b + n};
}

// The count as it lies in memory, in the host's byte order: 1 becomes 01 00 00 00 on a
// little-endian machine.
std::vector<std::uint8_t> countBytes(unsigned int n) { return bytesOf(&n, sizeof n); }

// A fresh light block per test. SetUp syncs the count the pool last sent, so
// every test starts from "count 0 already on the GPU".
class LightPoolTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        emptyLightPool();
        // Clears the CPU-side records, which are static and would otherwise keep values from an
        // earlier test. The radius 0 case relies on this, as it expects zeros where no division
        // result was stored.
        std::memset(Light::data, 0, sizeof Light::data);
        Light::upload(block);
    }
    // The pool is static, so lights left live here would still be counted when the next test
    // begins.
    void TearDown() override {
        emptyLightPool();
        GLTest::TearDown();
    }

    // The pointers name the light objects, not their indices: after a destroy a pointer still
    // refers to the same light, while that light's index may have changed.
    std::vector<Light*> take(int n) {
        std::vector<Light*> out;
        for (int i = 0; i < n; ++i)
            out.push_back(&Light::getNew());
        return out;
    }

    // This performs a real upload and so uses up the pending changes; a second call reports just
    // what changed since the first.
    std::vector<SubWrite> poolWrites() {
        return writesOf([&] { Light::upload(block); });
    }

    // Reads back from the GPU, not from Light::data. It suits indices below 300: index 300 would
    // give offset 19200, which is the count.
    LightData readRecord(int index) {
        LightData r;
        glGetNamedBufferSubData(block.handler, index * 64, sizeof r, &r);
        return r;
    }

    // Created with the fixture object, before SetUp, and released after TearDown, so both can use
    // it.
    UBO block{Light::getUBOsize(), 2};
};

// The first upload of a process can be seen only once, so it runs in a child
// process of its own (the threadsafe death-test style re-executes this binary
// with only this test), where nothing has touched the pool or the sun yet.
int firstUploadsInFreshProcess() {
    UBO lights(Light::getUBOsize(), 2);
    UBO sun(32, 3);
    const auto first = writesOf([&] { Light::upload(lights); });
    const auto second = writesOf([&] { Light::upload(lights); });
    const auto sunFirst = writesOf([&] { Sun::upload(sun); });
    const auto sunSecond = writesOf([&] { Sun::upload(sun); });

    // This runs in the child process, so results are gathered here and handed back through the
    // returned status instead of gtest assertions.
    ChildChecks check;
    check(first.size() == 1, "the first pool upload makes one write");
    // A failed check does not end the function, so the size is tested again before element 0 is
    // touched.
    if (first.size() == 1) {
        check(first[0].offset == countOffset && first[0].size == 4, "it writes 4 bytes at 19200");
        // The count is 0 and must be sent all the same: the pool may not take a count it has not
        // sent yet as already being 0 on the GPU.
        check(first[0].bytes == countBytes(0), "it writes the count 0");
    }
    check(second.empty(), "a second pool upload writes nothing");

    check(sunFirst.size() == 1, "the first sun upload makes one write");
    if (sunFirst.size() == 1) {
        check(sunFirst[0].offset == 0 && sunFirst[0].size == 32, "it writes the 32-byte block at 0");
        const auto f = sunFirst[0];
        std::vector<float> words(8);
        // The min keeps the copy inside the recorded bytes if the write was shorter than 32; words
        // that were not copied stay 0.
        std::memcpy(words.data(), f.bytes.data(), std::min<std::size_t>(32, f.bytes.size()));
        check(words == (std::vector<float>{0, 1, 0, 0, 0.4f, 0.4f, 0.4f, 0}),
              "direction (0,1,0), colour (0.4,0.4,0.4), zero padding");
        std::vector<float> onGpu(8);
        glGetNamedBufferSubData(sun.handler, 0, 32, onGpu.data());
        check(onGpu == words, "the buffer holds the block");
    }
    check(sunSecond.empty(), "a second sun upload writes nothing");
    return check.status();
}

// A plain TEST and not the fixture, whose SetUp uploads and would use up the first count write.
TEST(LightPoolFreshProcessTest, FirstUploadsSendCountAndSunOnceOnly) {
    expectSucceedsInFreshProcess(firstUploadsInFreshProcess);
}

TEST_F(LightPoolTest, EmptyPoolUploadWritesNothingOnceTheCountIsSent) {
    // Stricter than counting buffer writes: an upload with nothing to send may not make even a
    // bind call.
    GLRecorder rec;
    Light::upload(block);
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(LightPoolTest, NewLightWritesRecordZeroAndTheCount) {
    Light& light = Light::getNew();
    EXPECT_EQ(&light, &Light::lights[0]);
    EXPECT_EQ(light.index, 0);
    EXPECT_EQ(Light::count, 1u);

    const auto writes = poolWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].offset, 0);
    EXPECT_EQ(writes[0].size, 64);
    // Compared after the upload, because that is what fills Light::data from the light's own
    // fields.
    EXPECT_EQ(writes[0].bytes, bytesOf(&Light::data[0], 64));
    EXPECT_EQ(writes[1].offset, countOffset);
    EXPECT_EQ(writes[1].bytes, countBytes(1));
    EXPECT_FALSE(light.uploadReq);
    EXPECT_EQ(readBufferAs<unsigned int>(block.handler, countOffset, 1)[0], 1u);
}

TEST_F(LightPoolTest, ChangedLightsGoAsOneRangeWithTheUnchangedBetween) {
    auto lights = take(7);
    Light::upload(block);
    lights[1]->e_color() = {0.0f, 1.0f, 0.0f};
    lights[5]->e_radius() = 4.0f;

    const auto writes = poolWrites();
    ASSERT_EQ(writes.size(), 1u) << "the count did not change";
    // Records 1 to 5 go out as one write: it starts at 1 * 64 = 64 and spans 5 * 64 = 320 bytes,
    // with the untouched records 2, 3 and 4 inside it.
    EXPECT_EQ(writes[0].offset, 64);
    EXPECT_EQ(writes[0].size, 320);
    EXPECT_EQ(readRecord(1).color, glm::vec3(0, 1, 0));
    EXPECT_EQ(readRecord(5).attenuation.x, 4.0f);
}

TEST_F(LightPoolTest, FullPoolWithOneEditMakesOneRecordWrite) {
    // 300 lights fill the uniform block, not the pool itself, which holds 4,096.
    auto lights = take(300);
    Light::upload(block);
    lights[123]->e_angle() = 90.0f;

    const auto writes = poolWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 123 * 64);
    EXPECT_EQ(writes[0].size, 64);
    // The shader gets half the cone angle, so 90 degrees is stored as 45 in the w of the
    // direction.
    EXPECT_EQ(readRecord(123).direction.w, 45.0f);
}

TEST_F(LightPoolTest, DestroyKeepsIndicesDense) {
    struct Case {
        const char* name;
        int live;
        int destroyed;                // index of the light destroyed
        std::vector<int> indicesAfter; // index of each taken light afterwards
        int rewritten;                 // the record the moved light rewrites, or -1
    };
    const std::vector<Case> cases{
        {"first of three: the last moves in", 3, 0, {-1, 1, 0}, 0},
        {"middle of three: the last moves in", 3, 1, {0, -1, 1}, 1},
        {"highest of three: nobody moves", 3, 2, {0, 1, -1}, -1},
        {"the only light", 1, 0, {-1}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lights = take(c.live);
        // Light i sits at x = i + 1, so a record's x tells whose it is. In both cases with a move,
        // the third light fills the gap and its record reads x = 3.
        for (int i = 0; i < c.live; ++i)
            lights[i]->e_position() = glm::vec3(float(i + 1), 0.0f, 0.0f);
        Light::upload(block);

        lights[c.destroyed]->destroy();
        EXPECT_EQ(Light::count, unsigned(c.live - 1));
        for (int i = 0; i < c.live; ++i)
            EXPECT_EQ(lights[i]->index, c.indicesAfter[i]) << "light " << i;
        // The freed slot must be back at its defaults with no upload pending, since an upload that
        // meets an edited free slot throws.
        const Light& freed = *lights[c.destroyed];
        EXPECT_EQ(freed.c_color(), glm::vec3(1.0f));
        EXPECT_EQ(freed.c_radius(), 10.0f);
        EXPECT_EQ(freed.c_angle(), 360.0f);
        EXPECT_EQ(freed.c_position(), glm::vec3(0.0f));
        EXPECT_FALSE(freed.uploadReq);

        const auto writes = poolWrites();
        std::vector<SubWrite> expected;
        // The record's bytes are left empty here; its content is checked through readRecord below.
        // If the highest light goes, no record changes and the count is the sole write.
        if (c.rewritten >= 0)
            expected.push_back({c.rewritten * 64, 64, {}});
        expected.push_back({countOffset, 4, countBytes(unsigned(c.live - 1))});
        ASSERT_EQ(writes.size(), expected.size());
        for (std::size_t w = 0; w < writes.size(); ++w) {
            EXPECT_EQ(writes[w].offset, expected[w].offset);
            EXPECT_EQ(writes[w].size, expected[w].size);
        }
        EXPECT_EQ(writes.back().bytes, expected.back().bytes);
        if (c.rewritten >= 0) {
            EXPECT_EQ(readRecord(c.rewritten).position, glm::vec3(3, 0, 0)) << "the moved light's record";
        }
        // Starts the next case from an empty pool with count 0 already sent, as SetUp does for the
        // first.
        emptyLightPool();
        Light::upload(block);
    }
}

TEST_F(LightPoolTest, MovingTheParentMarksTheLightWithItsNewWorldPosition) {
    Node parent;
    auto lights = take(2);
    lights[1]->setParent(&parent);
    lights[1]->e_position() = {0.0f, 1.0f, 0.0f};
    Light::upload(block);
    EXPECT_EQ(readRecord(1).position, glm::vec3(0, 1, 0));

    // Only the parent is edited, yet the light must be found changed: its world position goes from
    // (0,1,0) to (5,1,0). Light 0 has no parent, so the range is record 1 alone.
    parent.e_position() = {5.0f, 0.0f, 0.0f};
    const auto writes = poolWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 64);
    EXPECT_EQ(writes[0].size, 64);
    EXPECT_EQ(readRecord(1).position, glm::vec3(5, 1, 0));
}

TEST_F(LightPoolTest, FullPoolRefusesAnotherLightAndChangesNothing) {
    auto lights = take(Light::capacity);
    for (int i = 0; i < Light::capacity; ++i)
        ASSERT_EQ(lights[i]->index, i);
    try {
        Light::getNew();
        FAIL() << "the 4,097th light was handed out";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), notFound);
    }
    // The refused call must leave both the count and the index of every light in the pool as they
    // were.
    EXPECT_EQ(Light::count, 4096u);
    for (int i = 0; i < Light::capacity; ++i)
        EXPECT_EQ(Light::lights[i].index, i);
}

// Records 300 and up go to the storage buffer, record 300 at its byte 0,
// each upload in one range as the block's; the count stays in the block.
TEST_F(LightPoolTest, RecordsPastTheBlockGoToTheStorageBufferInOneRange) {
    BO storage(STORAGE, nullptr, Light::storageSize());
    auto lights = take(Light::blockCapacity + 3);
    // Each light's x equals its index, so a record written to the wrong place shows up when it is
    // read back.
    for (int i = 0; i < Light::blockCapacity + 3; ++i)
        lights[i]->e_position() = glm::vec3(static_cast<float>(i), 0, 0);
    // Storage indices start again after the block: record 302 lies at (302 - 300) * 64 = 128.
    auto stored = [&](int index) {
        LightData r;
        glGetNamedBufferSubData(storage.handler, (index - Light::blockCapacity) * 64, sizeof r, &r);
        return r;
    };
    const auto first = writesOf([&] { Light::upload(block, storage); });
    // The expected order is block records, storage records, count. The first two both have offset
    // 0, but in different buffers.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].offset, 0);
    EXPECT_EQ(first[0].size, 300 * 64) << "the whole block";
    EXPECT_EQ(first[1].offset, 0);
    EXPECT_EQ(first[1].size, 3 * 64) << "the three records past it";
    EXPECT_EQ(first[2].offset, countOffset);
    EXPECT_EQ(first[2].bytes, countBytes(303));
    EXPECT_EQ(readRecord(299).position, glm::vec3(299, 0, 0));
    EXPECT_EQ(stored(300).position, glm::vec3(300, 0, 0));
    EXPECT_EQ(stored(302).position, glm::vec3(302, 0, 0));

    lights[301]->e_position() = glm::vec3(-1, 2, 3);
    const auto second = writesOf([&] { Light::upload(block, storage); });
    ASSERT_EQ(second.size(), 1u) << "only the moved record";
    // Record 301 lies at (301 - 300) * 64 = 64 in the storage buffer. The block's records and the
    // count are unchanged and are not sent again.
    EXPECT_EQ(second[0].offset, 64);
    EXPECT_EQ(second[0].size, 64);
    EXPECT_EQ(stored(301).position, glm::vec3(-1, 2, 3));
}

TEST_F(LightPoolTest, LightsThatAreNotLiveAreRefused) {
    auto expectNotLive = [](auto&& action, const char* what) {
        try {
            action();
            // A non-fatal failure, so the remaining refusals are still tried when one of them does
            // not throw.
            ADD_FAILURE() << what << " did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), notLive) << what;
        }
    };
    auto lights = take(2);
    lights[1]->destroy();
    expectNotLive([&] { lights[1]->destroy(); }, "a second destroy");
    EXPECT_EQ(Light::count, 1u);
    EXPECT_EQ(lights[0]->index, 0);

    Light outside;
    expectNotLive([&] { outside.destroy(); }, "destroying a light outside the pool");

    // A freed slot that is edited anyway fails at the next upload.
    lights[1]->e_color() = {1.0f, 0.0f, 0.0f};
    GLRecorder rec;
    expectNotLive([&] { Light::upload(block); }, "uploading an edited free slot");
    // Light 0 and the new count were waiting to be sent too, so the refusal has to come before the
    // first write, not partway through.
    EXPECT_EQ(rec.count("glBufferSubData"), 0u);
}

TEST_F(LightPoolTest, FindByIndexFindsLiveLightsOnly) {
    auto lights = take(3);
    lights[0]->destroy();
    // Destroying light 0 moved the last light, number 2, into index 0. Two lights remain, so index
    // 2 is the first one past the live range.
    EXPECT_EQ(&Light::findByIndex(0), lights[2]);
    EXPECT_EQ(&Light::findByIndex(1), lights[1]);
    EXPECT_THROW(Light::findByIndex(2), std::runtime_error);
}

TEST_F(LightPoolTest, RecordsHoldTheLightAsTheShaderReadsIt) {
    struct Case {
        const char* name;
        float radius;
        float angle;
        glm::vec3 attenuation;
        float halfAngle;
    };
    // The attenuation holds the radius r, 4.5 / r and 81 / r². For r = 2 that is 2, 2.25 and
    // 20.25. For r = 0 there is no division and the last two keep their earlier values, here the
    // zeros from SetUp.
    const Case cases[] = {
        {"default light", 10.0f, 360.0f, {10.0f, 0.45f, 0.81f}, 180.0f},
        {"spot light", 2.0f, 70.0f, {2.0f, 2.25f, 20.25f}, 35.0f},
        {"radius 0 on a record never written", 0.0f, 360.0f, {0.0f, 0.0f, 0.0f}, 180.0f},
    };
    std::vector<Light*> lights;
    for (const Case& c : cases) {
        Light& l = Light::getNew();
        l.e_radius() = c.radius;
        l.e_angle() = c.angle;
        lights.push_back(&l);
    }
    Light::upload(block);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const LightData r = readRecord(int(i));
        EXPECT_NEAR(r.attenuation.x, cases[i].attenuation.x, 1e-6f);
        EXPECT_NEAR(r.attenuation.y, cases[i].attenuation.y, 1e-6f);
        // The looser tolerance is needed for 20.25, where neighbouring floats are about 2e-6 apart
        // and 1e-6 would demand an exact match.
        EXPECT_NEAR(r.attenuation.z, cases[i].attenuation.z, 1e-5f);
        EXPECT_EQ(r.direction.w, cases[i].halfAngle);
        EXPECT_EQ(r.color, glm::vec3(1.0f));
    }

    // A later radius change is picked up, and the divisions redone.
    lights[1]->e_radius() = 9.0f;
    Light::upload(block);
    const LightData r = readRecord(1);
    EXPECT_EQ(r.attenuation.x, 9.0f);
    // With r = 9 the values are 4.5 / 9 = 0.5 and 81 / 81 = 1, replacing the 2.25 and 20.25 of the
    // first upload.
    EXPECT_NEAR(r.attenuation.y, 0.5f, 1e-6f);
    EXPECT_NEAR(r.attenuation.z, 1.0f, 1e-6f);

    // The padding words stay zero.
    const auto words = readBufferAs<float>(block.handler, 0, 16 * 3);
    // A record is 16 floats. Words 3, 7 and 11 each follow a vec3; word 15 is left out because it
    // carries the half angle.
    for (int rec = 0; rec < 3; ++rec)
        for (int w : {3, 7, 11})
            EXPECT_EQ(words[rec * 16 + w], 0.0f) << "record " << rec << " word " << w;
}

TEST_F(LightPoolTest, DirectionIsTheWorldZAxisOfTheLight) {
    Node parent;
    parent.e_rotation() = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));
    parent.e_scale() = glm::vec3(3.0f); // scaling must not leak into the unit axis

    auto lights = take(3);
    lights[1]->e_rotation() = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    lights[2]->setParent(&parent);
    lights[2]->e_position() = {1.0f, 0.0f, 1.0f}; // a translation must not leak into the axis
    Light::upload(block);

    struct Expect {
        glm::vec3 direction;
        glm::vec3 position;
    };
    // For the third light, the parent scales (1,0,1) to (3,0,3) and then turns it about +X to
    // (3,-3,0). The scale and the turn show in the position, but only the turn shows in the
    // direction.
    const Expect expected[] = {
        {{0, 0, 1}, {0, 0, 0}},  // unrotated
        {{1, 0, 0}, {0, 0, 0}},  // turned about +Y: +Z goes to +X
        {{0, -1, 0}, {3, -3, 0}}, // parent turned about +X: +Z goes to -Y
    };
    for (int i = 0; i < 3; ++i) {
        const LightData r = readRecord(i);
        for (int k = 0; k < 3; ++k) {
            // Compared with a tolerance because a 90 degree turn in floats leaves tiny remainders
            // where the exact result is 0.
            EXPECT_NEAR(r.direction[k], expected[i].direction[k], 1e-6f) << "light " << i << " axis " << k;
            EXPECT_NEAR(r.position[k], expected[i].position[k], 1e-5f) << "light " << i << " axis " << k;
        }
    }
}

} // namespace
