// Cameras: the view rebuilt from the node's transform, the projections, the
// mouse turn and the camera block.

#include "Camera.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

Camera* Camera::p_current = nullptr;

Camera::Camera(glm::vec3 position, glm::vec3 rotation) : Node(nullptr) {
    this->position = position;
    // y enters negated, so that a positive angle turns the camera to the right.
    this->rotation = glm::angleAxis(glm::radians(rotation.x), glm::vec3(1.0f, 0.0f, 0.0f)) *
                     glm::angleAxis(-glm::radians(rotation.y), glm::vec3(0.0f, 1.0f, 0.0f)) *
                     glm::angleAxis(glm::radians(rotation.z), glm::vec3(0.0f, 0.0f, 1.0f));
    changed = true;
}

Camera::Camera(float aspect, glm::vec3 position, glm::vec3 rotation, float fov) : Camera(position, rotation) {
    setPerspective(fov, aspect);
}

Camera::Camera(float width, float height, glm::vec3 position, glm::vec3 rotation) : Camera(position, rotation) {
    setOrtho(width, height);
}

Camera::Camera(const Camera& other)
    : Node(other),
      view(other.view),
      projection(other.projection),
      vp(other.vp_changed ? glm::mat4(1.0f) : other.vp),
      vp_changed(other.vp_changed),
      sensitivity(other.sensitivity),
      nearPlane(other.nearPlane),
      farPlane(other.farPlane) {}

Camera& Camera::operator=(const Camera& other) {
    if (this == &other)
        return *this;
    Node::operator=(other);
    // With the node flags clear the view is not rebuilt before it is read,
    // so it has to come along.
    view = other.view;
    projection = other.projection;
    vp_changed = other.vp_changed;
    if (!vp_changed)
        vp = other.vp;
    sensitivity = other.sensitivity;
    nearPlane = other.nearPlane;
    farPlane = other.farPlane;
    return *this;
}

Camera::~Camera() {
    if (p_current == this)
        p_current = nullptr;
}

void Camera::setPerspective(float fov, float aspect) {
    projection = glm::perspective(glm::radians(fov), aspect, nearPlane, farPlane);
    vp_changed = true;
}

void Camera::setClipPlanes(float nearDistance, float farDistance) {
    nearPlane = nearDistance;
    farPlane = farDistance;
}

void Camera::setOrtho(float width, float height) {
    const float a = width / height;
    projection = glm::ortho(-1.0f, 1.0f, -1.0f / a, 1.0f / a, nearPlane, farPlane);
    vp_changed = true;
}

void Camera::rotate(glm::vec2& offset) {
    // Pitch about the camera's own x axis, yaw about the up axis of the space
    // the camera lives in: the horizon stays level however far it has turned.
    const glm::quat pitch = glm::angleAxis(sensitivity * offset.y, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::quat yaw = glm::angleAxis(sensitivity * -offset.x, glm::vec3(0.0f, 1.0f, 0.0f));
    rotation = yaw * rotation * pitch;
    markChanged();
}

void Camera::recalcMatrices() {
    if (changed || parent_changed) {
        glm::vec3 p = position;
        glm::quat q = rotation;
        if (parent != nullptr) {
            glm::mat4 m = parent->getTransformMatrix();
            // A scaled parent must not shrink the camera's offset or skew
            // its orientation: keep only its rotation and translation.
            for (int c = 0; c < 3; ++c)
                m[c] = glm::vec4(glm::normalize(glm::vec3(m[c])), m[c].w);
            const glm::vec4 placed = m * glm::vec4(p, 1.0f);
            p = glm::vec3(placed / placed.w);
            q = glm::quat_cast(m) * q;
        }
        view = glm::mat4_cast(glm::conjugate(q)) * glm::translate(glm::mat4(1.0f), -p);
        vp_changed = true;
    }
    Node::recalcMatrices();
    if (vp_changed) {
        vp = projection * view;
        vp_changed = false;
    }
}

Camera* Camera::current() {
    // Built on first use and destroyed at exit. It holds no GL object, so
    // when that happens relative to glfwTerminate does not matter.
    static Camera default_cam(4.0f / 3.0f, glm::vec3(0.0f), glm::vec3(0.0f, 180.0f, 0.0f), 60.0f);
    return p_current != nullptr ? p_current : &default_cam;
}

CameraData* Camera::getData() {
    static CameraData data;
    data.projection = projection;
    data.view = getView();
    data.position = position;
    return &data;
}
