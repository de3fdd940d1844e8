// The camera without GL: its view and projection, turning by cursor offsets,
// a parent's transform under it, and which camera is current.

#include "Camera.h"

#include "ProcessState.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Checks a camera's matrices and flags against results worked out by hand, within a tolerance
// where rounding enters and exactly where a value should be passed on unchanged. The helpers go
// back from a view to world space through its inverse, so the tests can speak of where the camera
// stands and looks. CameraProbe opens the protected state that tells a kept view from a rebuilt
// one. The current camera is shared by the whole process, so tests that call use() rely on that
// camera's destruction to bring the default back.
class CameraProbe : public Camera {
public:
    using Camera::Camera;
    bool vpStale() const { return vp_changed; }
    // Writes behind the flags' back, to see whether the view is rebuilt.
    void setPositionUnflagged(const glm::vec3& p) { position = p; }
};

// Dividing by w makes this right for projections as well; for a view w stays 1.
glm::vec3 apply(const glm::mat4& m, glm::vec3 p) {
    const glm::vec4 r = m * glm::vec4(p, 1.0f);
    return glm::vec3(r) / r.w;
}

// The world direction that the view maps to the camera's forward axis.
glm::vec3 viewingDirection(Camera& cam) {
    return glm::normalize(glm::vec3(glm::inverse(cam.getView()) * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)));
}

// Where the camera sits in the world, from its view alone.
glm::vec3 eye(Camera& cam) { return glm::vec3(glm::inverse(cam.getView())[3]); }

void expectVecNear(glm::vec3 a, glm::vec3 b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// glm stores columns first, so a[c][r] is row r of column c, and a failure names both.
void expectMatNear(const glm::mat4& a, const glm::mat4& b, float eps = 1e-6f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}

// A view looks along its own -z, so the point (0, 0, 1) landing on (0, 0, -1) means the camera
// faces world +z. World +x then lands on negative x, the left of the picture.
TEST(CameraTest, DefaultCameraLooksAlongPlusZWithPlusXOnTheLeft) {
    Camera* cam = Camera::current();
    ASSERT_NE(cam, nullptr);
    EXPECT_EQ(Camera::current(), cam) << "built once";
    expectVecNear(apply(cam->getView(), {0, 0, 1}), {0, 0, -1});
    expectVecNear(apply(cam->getView(), {0.5f, 0, 1}), {-0.5f, 0, -1});
    expectMatNear(cam->getProjection(), glm::perspective(glm::radians(60.0f), 1.3333334f, 0.1f, 100.0f));
}

// At the default sensitivity an offset of 100 turns the camera by 0.5 radians, which makes it
// 0.005 per unit. From +z, a turn to the right goes towards -x, hence -s in the first case.
TEST(CameraTest, RotateTurnsByTheSensitivityTimesTheOffset) {
    struct Case {
        const char* name;
        glm::vec2 offset;
        glm::vec3 direction;
    };
    const float s = std::sin(0.5f);
    const float c = std::cos(0.5f);
    const Case cases[] = {
        {"right", {100.0f, 0.0f}, {-s, 0.0f, c}},
        {"up", {0.0f, 100.0f}, {0.0f, s, c}},
        {"left", {-100.0f, 0.0f}, {s, 0.0f, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Camera cam = cameraLikeTheDefault();
        // Builds the view before the turn, so that a stale one would show in the direction checked
        // below.
        cam.getView();
        glm::vec2 offset = k.offset;
        cam.rotate(offset);
        EXPECT_TRUE(cam.isChanged());
        expectVecNear(viewingDirection(cam), k.direction);
    }

    // Half the sensitivity and twice the offset, 0.0025 * 200 = 0.5, must end where the "right"
    // case did.
    Camera slow = cameraLikeTheDefault();
    slow.setSensitivity(0.0025f);
    glm::vec2 offset{200.0f, 0.0f};
    slow.rotate(offset);
    expectVecNear(viewingDirection(slow), {-s, 0.0f, c});
}

TEST(CameraTest, PitchAfterAQuarterTurnTiltsWithoutRolling) {
    Camera cam = cameraLikeTheDefault();
    // Dividing by the sensitivity gives the offset for exactly a quarter turn: about 314 at 0.005.
    glm::vec2 quarterTurn{glm::half_pi<float>() / cam.getSensitivity(), 0.0f};
    cam.rotate(quarterTurn);
    expectVecNear(viewingDirection(cam), {-1.0f, 0.0f, 0.0f});
    glm::vec2 up{0.0f, 100.0f};
    cam.rotate(up);
    // The tilt is again 100 * 0.005 = 0.5 radians, now measured from -x: about (-0.878, 0.479, 0).
    // Tilting about the world's x axis instead would leave the direction at -x and roll the
    // camera.
    expectVecNear(viewingDirection(cam), {-std::cos(0.5f), std::sin(0.5f), 0.0f});
    // The camera's right-hand axis stays horizontal: no roll.
    const glm::vec3 right = glm::vec3(glm::inverse(cam.getView()) * glm::vec4(1, 0, 0, 0));
    EXPECT_NEAR(right.y, 0.0f, 1e-6f);
}

TEST(CameraTest, RotateFlagsTheDescendants) {
    Camera cam = cameraLikeTheDefault();
    Node attached(&cam);
    attached.e_position() = {0.0f, 0.0f, 1.0f};
    // Works out the child's matrix before the turn; if rotate left the child unflagged, this old
    // matrix could come back below.
    attached.getTransformMatrix();
    glm::vec2 offset{100.0f, 0.0f};
    cam.rotate(offset);
    // The camera's node turns, so the attached node swings with it.
    const glm::vec3 p = glm::vec3(attached.getTransformMatrix()[3]);
    // The camera stands at the origin, so its rotation alone places the child.
    expectVecNear(p, glm::vec3(glm::mat4_cast(cam.c_rotation()) * glm::vec4(0, 0, 1, 0)));
}

// Were the parent's scale applied, the eye would stand at 1 + 0.01 * 10 = 1.1; without it, at 1 +
// 10 = 11. The block's position is the camera's own 10, without the parent's offset.
TEST(CameraTest, ParentsScaleIsStrippedFromTheEyeButTheBlockHoldsTheLocalPosition) {
    Node parent;
    parent.e_scale() = glm::vec3(0.01f);
    parent.e_position() = {0.0f, 0.0f, 1.0f};
    Camera cam = cameraLikeTheDefault();
    cam.setParent(&parent);
    cam.e_position() = {0.0f, 0.0f, 10.0f};

    expectVecNear(eye(cam), {0, 0, 11}, 1e-4f);
    const CameraData* data = cam.getData();
    EXPECT_EQ(data->position, glm::vec3(0, 0, 10));
    EXPECT_EQ(data->view, cam.getView());
    EXPECT_EQ(data->projection, cam.getProjection());
    EXPECT_EQ(cam.getData(), data) << "one shared block";

    // A rotated parent turns the camera with it.
    parent.e_rotation() = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    // The quarter turn about y takes the local (0, 0, 10) to (10, 0, 0); the parent's position
    // adds (0, 0, 1).
    expectVecNear(eye(cam), {10, 0, 1}, 1e-4f);
    expectVecNear(viewingDirection(cam), {1, 0, 0}, 1e-5f);
}

// The width always spans -1 to 1 and the height follows the ratio: 600 / 800 and 3 / 4 both give
// 0.75, and 1 / 2 gives 0.5.
TEST(CameraTest, OrthoDependsOnlyOnTheRatio) {
    Camera a(800.0f, 600.0f, glm::vec3(0.0f), glm::vec3(0.0f));
    Camera b(4.0f, 3.0f, glm::vec3(0.0f), glm::vec3(0.0f));
    EXPECT_EQ(a.getProjection(), b.getProjection());
    expectMatNear(a.getProjection(), glm::ortho(-1.0f, 1.0f, -0.75f, 0.75f, 0.1f, 100.0f));
    a.setOrtho(2.0f, 1.0f);
    expectMatNear(a.getProjection(), glm::ortho(-1.0f, 1.0f, -0.5f, 0.5f, 0.1f, 100.0f));
}

// The planes last set shape every later projection, perspective or
// orthographic, and go with a copy; the projection in force stays until then.
TEST(CameraTest, ClipPlanesShapeTheNextProjectionAndAreCopied) {
    Camera cam(4.0f / 3.0f, glm::vec3(0.0f), glm::vec3(0.0f), 60.0f);
    const glm::mat4 before = cam.getProjection();
    cam.setClipPlanes(0.002f, 5000.0f);
    EXPECT_EQ(cam.getProjection(), before);
    cam.setPerspective(60.0f, 2.0f);
    expectMatNear(cam.getProjection(), glm::perspective(glm::radians(60.0f), 2.0f, 0.002f, 5000.0f));
    // The copy never calls setClipPlanes itself, so its next projection shows whether the planes
    // were copied.
    Camera copy(cam);
    copy.setPerspective(45.0f, 1.0f);
    expectMatNear(copy.getProjection(), glm::perspective(glm::radians(45.0f), 1.0f, 0.002f, 5000.0f));
    cam.setOrtho(2.0f, 1.0f);
    expectMatNear(cam.getProjection(), glm::ortho(-1.0f, 1.0f, -0.5f, 0.5f, 0.002f, 5000.0f));
}

TEST(CameraTest, NewProjectionRebuildsVpWithoutRebuildingTheView) {
    CameraProbe cam(1.0f, glm::vec3(0.0f, 0.0f, 5.0f), glm::vec3(0.0f), 90.0f);
    const glm::mat4 view = cam.getView();
    // Asking for the view alone already leaves the combined matrix up to date.
    EXPECT_FALSE(cam.vpStale());
    expectMatNear(cam.getVP(), cam.getProjection() * view);

    // Acts as a trap: no flag tells of the move, so only a needless rebuild of the view would pick
    // up z = 99 and fail the comparisons below.
    cam.setPositionUnflagged({0.0f, 0.0f, 99.0f});
    cam.setPerspective(30.0f, 2.0f);
    EXPECT_TRUE(cam.vpStale());
    const glm::mat4 projection = glm::perspective(glm::radians(30.0f), 2.0f, 0.1f, 100.0f);
    expectMatNear(cam.getVP(), projection * view);
    EXPECT_EQ(cam.getView(), view);
}

// Unturned, the camera looks along -z. A turn of +90 degrees about y would take that to -x, so
// reaching +x shows the negated angle; about x, +90 gives +y without any change of sign.
TEST(CameraTest, InitialRotationNegatesOnlyTheYAngle) {
    // x turns the view up, y turns it to the right.
    Camera up(1.0f, glm::vec3(0.0f), glm::vec3(90.0f, 0.0f, 0.0f), 60.0f);
    expectVecNear(viewingDirection(up), {0, 1, 0});
    Camera right(1.0f, glm::vec3(0.0f), glm::vec3(0.0f, 90.0f, 0.0f), 60.0f);
    expectVecNear(viewingDirection(right), {1, 0, 0});
}

TEST(CameraTest, CopiesTakeTheViewAndAreNeverCurrent) {
    Camera* const defaultCam = Camera::current();
    Node parent;
    // The source lives on the heap so that it can be destroyed while its copies remain. The parent
    // is declared first and so outlives all three cameras that point to it.
    auto source = std::make_unique<Camera>(1.0f, glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(10.0f, 20.0f, 0.0f), 45.0f);
    source->setParent(&parent);
    source->setSensitivity(0.1f);
    const glm::mat4 view = source->getView();
    source->use();

    Camera copy(*source);
    EXPECT_EQ(copy.getView(), view);
    EXPECT_EQ(copy.getVP(), source->getVP());
    EXPECT_EQ(copy.getSensitivity(), 0.1f);
    EXPECT_EQ(copy.getParent(), &parent);
    EXPECT_EQ(Camera::current(), source.get());

    Camera assigned = cameraLikeTheDefault();
    // Gives the target a view of its own first, which the assignment has to replace.
    assigned.getView();
    assigned = *source;
    EXPECT_EQ(assigned.getView(), view);
    EXPECT_EQ(assigned.getProjection(), source->getProjection());
    EXPECT_EQ(assigned.getParent(), &parent);
    EXPECT_EQ(Camera::current(), source.get());

    // Had copying or assigning made a copy current, destroying the source would not lead back to
    // the default.
    source.reset();
    EXPECT_EQ(Camera::current(), defaultCam) << "the copies did not become current";
}

// Locals are destroyed in reverse order, so `other` goes while `mine` is still current, and then
// `mine` goes as the current camera. The second half ends the passer's life alone and checks at
// once that `kept` stays current.
TEST(CameraTest, DestroyingTheCurrentCameraFallsBackToTheDefault) {
    Camera* const defaultCam = Camera::current();
    {
        Camera mine = cameraLikeTheDefault();
        mine.use();
        EXPECT_EQ(Camera::current(), &mine);
        Camera other = cameraLikeTheDefault();
    } // `other` going first must not clear the current camera
    EXPECT_EQ(Camera::current(), defaultCam);

    Camera kept = cameraLikeTheDefault();
    kept.use();
    {
        Camera passer = cameraLikeTheDefault();
    }
    EXPECT_EQ(Camera::current(), &kept);
}

} // namespace
