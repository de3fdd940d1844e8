// The light pool and the sun: their static storage, the slots' life cycle
// and the uploads of their blocks. The bulb pass is in Bulbs.cpp.

#include "Lights.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int stride = static_cast<int>(sizeof(LightData));
constexpr int countOffset = Light::blockCapacity * stride;

const char* const notFoundMessage = "Запрашиваемый источник освещения не найден, либо достигнут лимит";
const char* const notLiveMessage = "Попытка использовать ссылку на пустой или некорректный источник";

// The count last sent to the light block. All bits set is a count the pool
// never reaches, so the first upload always writes the count, even an empty
// pool's 0.
constexpr unsigned int countNeverSent = 0xFFFFFFFFu;
unsigned int prev_count = countNeverSent;

// One past the highest slot ever handed out. The slots from here on have
// never held a light, so nothing in them can have changed: an upload walks
// the slots below it only, two for the demo rather than all 4,096. It never
// comes down, so that a freed slot edited anyway is still caught.
int slotsHandedOut = 0;

} // namespace

// The sun is defined after the pool on purpose: both are built before main in
// this order and destroyed in the reverse one, and neither touches GL then.
Light Light::lights[Light::capacity];
LightData Light::data[Light::capacity];
unsigned int Light::count = 0;

Sun Sun::instance(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.4f, 0.4f, 0.4f));
bool Sun::uploadReq = true;

Light::Light() : Node(nullptr), color(1.0f, 1.0f, 1.0f), radius(10.0f), angle(360.0f), index(-1), uploadReq(false) {}

Light::~Light() = default;

int Light::getUBOsize() { return countOffset + static_cast<int>(sizeof(unsigned int)); }

Light& Light::getNew() {
    // Free slots hold -1, whose bit pattern is the largest unsigned index.
    Light& light = findByIndex(0xFFFFFFFFu);
    slotsHandedOut = std::max(slotsHandedOut, static_cast<int>(&light - lights) + 1);
    light.index = static_cast<int>(count);
    ++count;
    light.uploadReq = true;
    return light;
}

Light& Light::findByIndex(unsigned int index) {
    if (count == 0)
        return lights[0];
    for (Light& light : lights)
        if (static_cast<unsigned int>(light.index) == index)
            return light;
    throw std::runtime_error(notFoundMessage);
}

void Light::check_id() const {
    if (index < 0 || static_cast<unsigned int>(index) >= count)
        throw std::runtime_error(notLiveMessage);
}

void Light::destroy() {
    check_id();
    --count;
    if (static_cast<unsigned int>(index) != count) {
        // Keep the indices dense: the last light moves into the freed record.
        Light& last = findByIndex(count);
        last.index = index;
        last.uploadReq = true;
    }
    *this = Light();
}

void Light::toData() {
    check_id();
    LightData& record = data[index];
    record.position = glm::vec3(result_transform[3]);
    record.color = color;
    // Written as a negation so that a NaN on either side counts as a change;
    // the divisions then run only when the radius really moved.
    if (!(record.attenuation.x == radius)) {
        record.attenuation.x = radius;
        record.attenuation.y = 4.5f / radius;
        record.attenuation.z = (record.attenuation.y * 4.0f) * record.attenuation.y;
    }
    const glm::vec3 axis = glm::normalize(glm::vec3(result_transform * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f)));
    record.direction = glm::vec4(axis, angle / 2.0f);
}

void Light::recalcMatrices() {
    if (changed || parent_changed)
        uploadReq = true;
    Node::recalcMatrices();
}

namespace {

// The records rebuilt by one upload: indices lo .. hi, none when hi < lo.
struct RecordSpan {
    int lo, hi;
};

// Rebuilds the records of the lights marked for upload and clears the marks.
RecordSpan rebuildMarkedRecords() {
    RecordSpan span{Light::capacity, -1};
    for (int slot = 0; slot < slotsHandedOut; ++slot) {
        Light& light = Light::lights[slot];
        light.recalcMatrices();
        if (!light.uploadReq)
            continue;
        light.toData();
        span.lo = std::min(span.lo, light.index);
        span.hi = std::max(span.hi, light.index);
        light.uploadReq = false;
    }
    return span;
}

// One write for the whole span keeps it to a single call; unchanged
// records in between are sent again, which costs less than more calls.
void sendBlockRecords(UBO& ubo, RecordSpan span) {
    span.hi = std::min(span.hi, Light::blockCapacity - 1);
    if (span.lo <= span.hi)
        ubo.loadSub(&Light::data[span.lo], (span.hi - span.lo + 1) * stride, span.lo * stride);
}

void sendStorageRecords(BO& storage, RecordSpan span) {
    span.lo = std::max(span.lo, Light::blockCapacity);
    if (span.lo > span.hi)
        return;
    storage.use();
    glBufferSubData(storage.type, (span.lo - Light::blockCapacity) * stride, (span.hi - span.lo + 1) * stride,
                    &Light::data[span.lo]);
}

void sendCountIfChanged(UBO& ubo) {
    if (Light::count != prev_count) {
        prev_count = Light::count;
        ubo.loadSub(&Light::count, static_cast<int>(sizeof Light::count), countOffset);
    }
}

} // namespace

void Light::upload(UBO& ubo) {
    if (count != 0)
        sendBlockRecords(ubo, rebuildMarkedRecords());
    sendCountIfChanged(ubo);
}

void Light::upload(UBO& ubo, BO& storage) {
    if (count != 0) {
        const RecordSpan span = rebuildMarkedRecords();
        sendBlockRecords(ubo, span);
        sendStorageRecords(storage, span);
    }
    sendCountIfChanged(ubo);
}

void Light::uploadAllNext() {
    prev_count = countNeverSent;
    for (Light& light : lights)
        if (light.index >= 0)
            light.uploadReq = true;
}

void Sun::upload(UBO& ubo) {
    if (!uploadReq)
        return;
    ubo.loadSub(&instance, static_cast<int>(sizeof(Sun)), 0);
    uploadReq = false;
}

Sun::Sun(const glm::vec3& direction, const glm::vec3& color) : direction(direction), color(color) {}
