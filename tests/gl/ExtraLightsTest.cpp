// The extra lights against the light block: each step of their drift goes
// up as the pool's incremental upload sends edits, one range of the moved
// records; no step sends nothing, and fewer lights only the count.

#include "ExtraLights.h"
#include "Lights.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "ProcessState.h"

#include <cstring>
#include <vector>

namespace {

// A square of two triangles facing +z, one unit in front of the camera.
std::vector<SurfaceTriangle> square() {
    SurfaceTriangle a, b;
    const glm::vec3 corners[4] = {{-0.5f, -0.5f, 1.0f}, {0.5f, -0.5f, 1.0f}, {0.5f, 0.5f, 1.0f}, {-0.5f, 0.5f, 1.0f}};
    a.corners[0] = corners[0], a.corners[1] = corners[1], a.corners[2] = corners[2];
    b.corners[0] = corners[0], b.corners[1] = corners[2], b.corners[2] = corners[3];
    for (int k = 0; k < 3; ++k)
        a.normals[k] = b.normals[k] = glm::vec3(0, 0, -1);
    return {a, b};
}

class ExtraLightsUpload : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        emptyLightPool();
        // Two lights that stay, as the demo's do, then the drifting ones.
        Light::getNew().e_position() = glm::vec3(0.3f, 0.1f, 0.5f);
        Light::getNew().e_position() = glm::vec3(-0.3f, -0.1f, 0.5f);
        extra = ExtraLights(surface, 2);
        extra.setCount(3);
        Light::upload(block);
    }
    void TearDown() override {
        emptyLightPool();
        GLTest::TearDown();
    }

    std::vector<GLCall> uploadWrites() {
        GLRecorder recorder;
        Light::upload(block);
        return recorder.named("glBufferSubData");
    }

    LightData record(int index) {
        LightData r;
        glGetNamedBufferSubData(block.handler, index * 64, sizeof r, &r);
        return r;
    }

    UBO block{Light::getUBOsize(), 2};
    const std::vector<SurfaceTriangle> surface = square();
    ExtraLights extra;
};

TEST_F(ExtraLightsUpload, EachStepSendsTheMovedRecordsInOneWrite) {
    for (double step : {1.0 / 60.0, 0.25}) {
        const double at = extra.elapsed() + step;
        extra.advance(step);
        const std::vector<GLCall> writes = uploadWrites();
        ASSERT_EQ(writes.size(), 1u) << "the count did not change, so only the records go up";
        EXPECT_EQ(writes[0].i(1), 2 * 64) << "from the first drifting light";
        EXPECT_EQ(writes[0].i(2), 3 * 64) << "to the last, the still lights left out";
        for (int i = 0; i < 3; ++i) {
            const glm::vec3 expected = driftedPosition(extra.pattern()[i], at);
            EXPECT_EQ(record(2 + i).position, expected) << "light " << i << " after " << at << " s";
        }
    }
    EXPECT_EQ(record(0).position, glm::vec3(0.3f, 0.1f, 0.5f)) << "the still lights stay";
}

TEST_F(ExtraLightsUpload, WithoutAStepNothingIsSent) {
    const LightData before = record(3);
    EXPECT_TRUE(uploadWrites().empty());
    EXPECT_EQ(std::memcmp(&before, &Light::data[3], sizeof before), 0);
}

// A lower count frees the highest records and sends only the count; the
// lights left are not sent again.
TEST_F(ExtraLightsUpload, FewerLightsSendOnlyTheCount) {
    extra.setCount(1);
    const std::vector<GLCall> writes = uploadWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].i(1), 19200);
    EXPECT_EQ(writes[0].dataAs<unsigned int>(), std::vector<unsigned int>{3u});
}

} // namespace
