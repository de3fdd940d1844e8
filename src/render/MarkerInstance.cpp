// The per-instance attribute of the bulb pass's vertex arrays.

#include "MarkerInstance.h"

#include "Bindings.h"

#include <epoxy/gl.h>

void attachMarkerInstances(BO& instances) {
    glBindBuffer(GL_ARRAY_BUFFER, instances.handler);
    // The I form: the shaders read the record as unsigned integers, not as
    // floats converted from them.
    glVertexAttribIPointer(binding::markerInstance, 4, GL_UNSIGNED_INT, sizeof(MarkerInstance), nullptr);
    glVertexAttribDivisor(binding::markerInstance, 1);
    glEnableVertexAttribArray(binding::markerInstance);
}
