#pragma once
// The point/spot light pool mirrored into the light block (binding point 2)
// and the directional sun mirrored into the sun block (binding point 3).
//
// Both live in static storage for the whole run and touch GL only in their
// upload and render functions, so they may be built before any context
// exists and outlive it.

#include "Buffers.h"
#include "Node.h"

#include <glm/glm.hpp>

#include <cstddef>

class BulbPass;
class ShaderProgram;
class TileLightLists;
struct FrameOptions;

// One light as the lighting shader reads it: std140 puts every vec3 on a
// 16-byte boundary, so each field owns a 16-byte slot. The pool never writes
// the padding words; the static array starts zeroed and they stay zero.
struct LightData {
    alignas(16) glm::vec3 position;    // world position
    alignas(16) glm::vec3 color;
    alignas(16) glm::vec3 attenuation; // radius, linear, quadratic
    alignas(16) glm::vec4 direction;   // world +Z axis, half cone angle in degrees
};
static_assert(sizeof(LightData) == 64, "LightData must match the std140 light record");
static_assert(offsetof(LightData, position) == 0, "std140 light record: position");
static_assert(offsetof(LightData, color) == 16, "std140 light record: color");
static_assert(offsetof(LightData, attenuation) == 32, "std140 light record: attenuation");
static_assert(offsetof(LightData, direction) == 48, "std140 light record: direction");

// A light is a scene-graph node held in one of the 300 fixed slots of
// `Light::lights`. A live light owns the record `Light::data[index]`; the
// live lights always hold the indices 0 .. count-1, so the shader can loop
// over the first `count` records. Free slots have index -1.
//
// Lights are never copied: a copy would claim the same record as its source.
// Assignment copies the settings and the index (the pool uses it to reset a
// slot from a default light); the destructor only leaves the scene graph.
class Light : public Node {
public:
    static constexpr int capacity = 300;

    static Light lights[capacity];
    static LightData data[capacity];
    static unsigned int count;

    Light();
    Light(const Light&) = delete;
    Light& operator=(const Light& other) = default;
    ~Light() override;

    // Size of the light block: the records, then the 32-bit count at 19200.
    static int getUBOsize();
    // Makes the first free slot the light with the next index.
    // Throws std::runtime_error when all slots are live.
    static Light& getNew();
    // The live light holding `index`; in an empty pool, slot 0 whatever is
    // asked. Throws std::runtime_error when no slot matches.
    static Light& findByIndex(unsigned int index);
    // Rebuilds the records of lights marked since the last call and writes
    // them as one contiguous range, plus the count when it changed. At most
    // two glBufferSubData calls; leaves `ubo` bound to GL_UNIFORM_BUFFER when
    // it writes.
    static void upload(UBO& ubo);
    // For a light block that has received nothing yet: the next upload sends
    // every live record and the count, whatever an earlier block was sent.
    static void uploadAllNext();
    // The bulb pass's entry point: `pass` draws the markers `shown` asks
    // for at every live light, with `program`, the current bulb program, and
    // `ubo`, the material block, from the records the last upload left and
    // the lights as `onScreen` last projected them (BulbPass::draw). Defined
    // in src/render/Bulbs.cpp.
    static void render(ShaderProgram& program, UBO& ubo, const TileLightLists& onScreen, BulbPass& pass,
                       const FrameOptions& shown);
    // How far the bulb model reaches from its light: a range sphere at least
    // this large holds the whole bulb.
    static constexpr float bulbReach = 0.0215f;

    // Frees this slot; the light with the highest index takes over the freed
    // index. Throws std::runtime_error if this light is not live.
    void destroy();
    // Throws std::runtime_error unless 0 <= index < count.
    void check_id() const;
    // Rebuilds this light's record from its settings and its cached world
    // matrix, which the caller must have brought up to date.
    void toData();

    const glm::vec3& c_color() const { return color; }
    const float& c_radius() const { return radius; }
    const float& c_angle() const { return angle; }
    // Each marks the light for upload before handing out its field. The
    // angle is the full cone angle in degrees; 360 lights every direction.
    glm::vec3& e_color() { uploadReq = true; return color; }
    float& e_radius() { uploadReq = true; return radius; }
    float& e_angle() { uploadReq = true; return angle; }

    // A transform change of the light or of an ancestor marks it for upload.
    void recalcMatrices() override;

    glm::vec3 color;
    float radius;
    float angle;
    int index;
    bool uploadReq;
};

// The directional light. The object itself is the std140 sun block, so an
// upload is one copy of its 32 bytes; `instance` sits in zero-initialised
// static storage and the constructor leaves the padding words alone, so they
// read zero on the GPU.
class Sun {
public:
    static Sun instance;
    static bool uploadReq;

    Sun(const glm::vec3& direction, const glm::vec3& color);

    static Sun& get() { return instance; }
    // Writes the block when an e_ accessor was called since the last upload;
    // leaves `ubo` bound to GL_UNIFORM_BUFFER when it writes.
    static void upload(UBO& ubo);
    // For a sun block that has received nothing yet: the next upload writes
    // the block, whatever an earlier block was sent.
    static void uploadAllNext() { uploadReq = true; }

    // These act on `instance` whichever Sun they are called on. The e_ ones
    // mark the block for upload on every call, written or not. The direction
    // is kept as given, never normalised.
    const glm::vec3& c_direction() const { return instance.direction; }
    const glm::vec3& c_color() const { return instance.color; }
    glm::vec3& e_direction() { uploadReq = true; return instance.direction; }
    glm::vec3& e_color() { uploadReq = true; return instance.color; }

    alignas(16) glm::vec3 direction;
    alignas(16) glm::vec3 color;
};
static_assert(sizeof(Sun) == 32, "Sun must match the std140 sun block");
static_assert(offsetof(Sun, direction) == 0, "std140 sun block: direction");
static_assert(offsetof(Sun, color) == 16, "std140 sun block: color");
