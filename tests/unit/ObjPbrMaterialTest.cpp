// MTL materials as physically based ones: the shininess-to-roughness
// formula and which MTL statement feeds which input.

#include "ObjDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

// The expected values follow roughness = (2 / (Ns + 2))^(1/4): Ns 30 gives (1/16)^(1/4) = 0.5. A
// negative Ns must give 1, the same as Ns 0.
TEST(ObjPbrMaterialTest, RoughnessFromShininessInvertsTheExponentOfAGgxLobe) {
    const struct {
        float ns, roughness;
    } cases[] = {{0, 1}, {-5, 1}, {2, 0.840896f}, {30, 0.5f}, {1000, 0.211369f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(roughnessForShininess(c.ns), c.roughness, 1e-5) << "Ns " << c.ns;
        // alpha = roughness^2 gives back n = 2 / alpha^2 - 2.
        const double alpha = std::pow(double(c.roughness), 2.0);
        // Negative Ns is left out because roughness 1 inverts to 0, not to the number given. The
        // tolerance grows with Ns, since the fourth power magnifies the rounding of the table's
        // values.
        if (c.ns >= 0) EXPECT_NEAR(2.0 / (alpha * alpha) - 2.0, c.ns, 1e-3 * (1.0 + c.ns)) << "Ns " << c.ns;
    }
}

TEST(ObjPbrMaterialTest, EachMtlStatementFeedsItsInput) {
    const std::map<std::string, int> images = {{"kd.png", 0}, {"ke.png", 1}, {"norm.png", 2}};
    // A name outside the table gives -1, the index expected below for a map the material does not
    // name.
    auto imageOf = [&](const std::string& name) {
        const auto found = images.find(name);
        return found != images.end() ? found->second : -1;
    };
    // The braces zero the numbers, so dissolve has to be set to 1 or the base colour's alpha would
    // not be 1.
    tinyobj::material_t given{};
    given.diffuse[0] = 0.5f, given.diffuse[1] = 0.25f, given.diffuse[2] = 1.0f;
    given.dissolve = 1.0f;
    given.shininess = 30.0f;
    given.emission[0] = 2.0f;
    given.diffuse_texname = "kd.png";
    given.emissive_texname = "ke.png";
    given.normal_texname = "norm.png";
    const PbrMaterialDescription m = pbrMaterialOf(given, imageOf);
    EXPECT_EQ(m.baseColorFactor, glm::vec4(0.5f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(m.alphaMode, AlphaMode::Opaque);
    EXPECT_EQ(m.metallic, 0.0f);
    EXPECT_NEAR(m.roughness, 0.5f, 1e-6); // from Ns, Pr being absent
    EXPECT_EQ(m.emissive, glm::vec3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(m.baseColorMap.image, 0);
    EXPECT_EQ(m.emissiveMap.image, 1);
    EXPECT_EQ(m.normalMap.image, 2);
    EXPECT_EQ(m.metallicRoughnessMap.image, -1);
    EXPECT_FALSE(m.doubleSided);

    // The copy keeps Ns 30, which alone gives 0.5, so a result of 0.25 shows that Pr wins over Ns.
    tinyobj::material_t pbr = given;
    pbr.roughness = 0.25f; // Pr
    pbr.metallic = 0.75f;  // Pm
    pbr.dissolve = 0.5f;   // d
    const PbrMaterialDescription p = pbrMaterialOf(pbr, imageOf);
    EXPECT_EQ(p.roughness, 0.25f);
    EXPECT_EQ(p.metallic, 0.75f);
    EXPECT_EQ(p.baseColorFactor.a, 0.5f);
    // A dissolve of 0.5 both becomes the alpha and moves the mode from Opaque to Blend.
    EXPECT_EQ(p.alphaMode, AlphaMode::Blend);
}

} // namespace
