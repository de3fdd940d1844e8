#version 460 core
// Range spheres traced on the screen: this pixel's ray from the near to the
// far plane meets the light's sphere at most twice. A hit lies on a line
// where it is within half a pixel of one of the sphere's 15 latitude rings
// or 16 meridians about world z (the rings and meridians of the former
// 16 x 16 UV sphere, without the triangles' diagonals); a spot light keeps
// only the hits inside its cone. The nearest hit on a line is drawn, at its
// own depth, so the depth test hides it behind the scene and the bulbs;
// pixels with none are discarded.

flat in vec3 centre;
flat in float radius;
flat in vec3 colour;
flat in vec4 cone; // xyz = axis, w = half-angle in degrees

layout(std140, binding = 0) uniform CameraData {
    mat4 projection;
    mat4 view;
    vec3 position;
} camera;

// The window rectangle the camera draws into (x, y, width, height), and the
// inverse of its projection times its view. The ray is found from the pixel
// alone, so a pixel's lines do not depend on the rectangle drawn round it.
uniform vec4 viewport;
uniform mat4 inverseViewProjection;

layout(location = 0) out vec4 fragColor;

const float PI = 3.14159265358979;
const float LINES = 16.0; // rings from pole to pole, and meridians around

// The hit's place in units of the line spacing: x from the +z pole, y round
// the axis, and y again with its seam on the other side, so that one of the
// two has no jump within the pixel's neighbours.
vec3 gridPlace(vec3 outward) {
    vec3 unit = outward / radius;
    float polar = acos(clamp(unit.z, -1.0, 1.0));
    return vec3(polar, atan(unit.y, unit.x), atan(-unit.y, -unit.x)) * (LINES / PI) * vec3(1.0, 0.5, 0.5);
}

// The grid place's change over one pixel, as the length of its screen
// gradient, taking round the axis the copy that does not jump at the seam.
vec2 gridStep(vec3 place) {
    vec3 dx = dFdx(place), dy = dFdy(place);
    vec3 len = sqrt(dx * dx + dy * dy);
    return vec2(len.x, min(len.y, len.z));
}

bool onLine(vec3 place, vec2 pixelStep) {
    vec2 offset = abs(place.xy - round(place.xy));
    bool ring = offset.x <= 0.5 * pixelStep.x && round(place.x) > 0.0 && round(place.x) < LINES;
    return ring || offset.y <= 0.5 * pixelStep.y;
}

vec3 unproject(vec2 ndc, float z) {
    vec4 world = inverseViewProjection * vec4(ndc, z, 1.0);
    return world.xyz / world.w;
}

bool insideCone(vec3 outward) {
    return cone.w >= 180.0 || dot(normalize(outward), normalize(cone.xyz)) >= cos(radians(cone.w));
}

void main() {
    // Both hits are found, and their derivatives taken, in every fragment
    // alike: derivatives need the whole 2 x 2 group to run them. A missed
    // ray takes the sphere's nearest point to it, which keeps them smooth.
    vec2 ndc = (gl_FragCoord.xy - viewport.xy) / viewport.zw * 2.0 - 1.0;
    vec3 nearPoint = unproject(ndc, -1.0);
    vec3 ray = unproject(ndc, 1.0) - nearPoint;
    vec3 fromCentre = nearPoint - centre;
    float a = dot(ray, ray);
    float b = dot(fromCentre, ray);
    float c = dot(fromCentre, fromCentre) - radius * radius;
    float discriminant = b * b - a * c;
    float root = sqrt(max(discriminant, 0.0));
    vec2 t = vec2(-b - root, -b + root) / a; // 0 at the near plane, 1 at the far one
    vec3 nearHit = fromCentre + t.x * ray;
    vec3 farHit = fromCentre + t.y * ray;
    vec3 nearPlace = gridPlace(nearHit), farPlace = gridPlace(farHit);
    vec2 nearStep = gridStep(nearPlace), farStep = gridStep(farPlace);

    if (discriminant < 0.0)
        discard;
    vec3 hit;
    if (t.x >= 0.0 && t.x <= 1.0 && onLine(nearPlace, nearStep) && insideCone(nearHit))
        hit = nearHit;
    else if (t.y >= 0.0 && t.y <= 1.0 && onLine(farPlace, farStep) && insideCone(farHit))
        hit = farHit;
    else
        discard;
    vec4 clip = camera.projection * camera.view * vec4(centre + hit, 1.0);
    gl_FragDepth = clip.z / clip.w * 0.5 + 0.5;
    fragColor = vec4(colour, 1.0);
}
