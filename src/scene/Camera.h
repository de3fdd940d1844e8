#pragma once
// The node the scene is seen from, and the uniform block it fills.

#include "Node.h"

#include <glm/glm.hpp>

#include <cstddef>

// The camera block at uniform binding point 0 (std140). glm's types are
// tightly packed, so `position` lands at 128 with nothing after it: the block
// is 140 bytes, not 144.
struct CameraData {
    glm::mat4 projection;
    glm::mat4 view;
    glm::vec3 position;
};
static_assert(sizeof(CameraData) == 140, "the camera block is 140 bytes");
static_assert(offsetof(CameraData, projection) == 0, "std140 offset of projection");
static_assert(offsetof(CameraData, view) == 64, "std140 offset of view");
static_assert(offsetof(CameraData, position) == 128, "std140 offset of position");

// A node with a projection. The view comes from the node's own position and
// orientation placed by the parent's world matrix with the parent's scale
// stripped, and is rebuilt lazily like the node's matrices. The camera's own
// scale never enters the view.
//
// Copies take the source's parent link, transform, flags, clip planes,
// projection and view; a copy of the current camera is not current.
class Camera : public Node {
public:
    // Angles in degrees; near plane 0.1, far plane 100 until setClipPlanes.
    Camera(float aspect, glm::vec3 position, glm::vec3 rotation, float fov);
    Camera(float width, float height, glm::vec3 position, glm::vec3 rotation);
    Camera(const Camera& other);
    Camera& operator=(const Camera& other);
    // Stops being current: current() falls back to the default camera.
    ~Camera() override;

    glm::mat4& getProjection() { return projection; }
    // Both brought up to date first.
    glm::mat4& getView() { recalcMatrices(); return view; }
    glm::mat4& getVP() { recalcMatrices(); return vp; } // projection * view

    // With the clip planes last set.
    void setPerspective(float fov, float aspect);
    // Takes effect at the next setPerspective or setOrtho.
    void setClipPlanes(float nearDistance, float farDistance);
    // Only the ratio counts: the volume is 2 units wide and 2 / ratio high.
    void setOrtho(float width, float height);
    void setSensitivity(float value) { sensitivity = value; }
    const float& getSensitivity() const { return sensitivity; }

    // Turns by a cursor offset: x turns about the y axis of the space the
    // camera lives in (its parent's), y about the camera's own x axis. Unbounded pitch; the quaternion is not renormalised.
    void rotate(glm::vec2& offset);
    void recalcMatrices() override;

    void use() { p_current = this; }
    // The camera last made current, or a built-in one looking along +z
    // (aspect 4/3, 60 degrees) that lives until process exit.
    static Camera* current();
    // True while no camera was made current: current() answers the built-in one.
    static bool defaultIsCurrent() { return p_current == nullptr; }
    // Fills one block shared by all cameras; the next call overwrites it.
    CameraData* getData();

protected:
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 vp{1.0f};
    bool vp_changed = true;
    float sensitivity = 0.005f;
    float nearPlane = 0.1f;
    float farPlane = 100.0f;

private:
    Camera(glm::vec3 position, glm::vec3 rotation);

    static Camera* p_current;
};
