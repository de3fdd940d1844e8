// The sharing protocol of the counted GL wrappers, run once over every type.

#include "Buffers.h"
#include "Sampler.h"
#include "Shader.h"
#include "Texture.h"

#include "GLRecorder.h"
#include "GLTest.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// GL's side of a counted type: the calls that create and delete one of its
// objects, and GL's own answer whether a name is a live object of that kind.
struct GLSide {
    const char* createCall;
    const char* deleteCall;
    bool (*isObject)(unsigned int name);
};

bool isVertexArray(unsigned int name) { return glIsVertexArray(name); }
bool isBuffer(unsigned int name) { return glIsBuffer(name); }
bool isTexture(unsigned int name) { return glIsTexture(name); }
bool isProgram(unsigned int name) { return glIsProgram(name); }
bool isSampler(unsigned int name) { return glIsSampler(name); }

// For a wrapper whose assignment copies nothing but the name.
struct NameOnly {
    template <typename T> static std::vector<unsigned int> plainFields(const T&) { return {}; }
    template <typename T> static void changePlainFields(T&) {}
};

// One row per counted type: how to make the sole holder of a new GL name,
// what GL calls it, and the plain fields an assignment copies besides the
// name. The map is always the type's own `handler_count`.
template <typename T> struct Counted;

template <> struct Counted<VAO> : NameOnly {
    static constexpr const char* label = "VAO";
    static constexpr GLSide gl{"glGenVertexArrays", "glDeleteVertexArrays", isVertexArray};
    static VAO make() { return VAO(); }
};

template <> struct Counted<BO> {
    static constexpr const char* label = "BO";
    static constexpr GLSide gl{"glGenBuffers", "glDeleteBuffers", isBuffer};
    static BO make() { return BO(VERTEX); }
    static std::vector<unsigned int> plainFields(const BO& b) { return {b.type}; }
    static void changePlainFields(BO& b) { b.type = b.type == ELEMENT ? VERTEX : ELEMENT; }
};

// A UBO is counted, copied and assigned as the BO it is.
template <> struct Counted<UBO> : Counted<BO> {
    static constexpr const char* label = "UBO";
    static UBO make() { return UBO(16, 6); }
};

template <> struct Counted<Texture> {
    static constexpr const char* label = "Texture";
    static constexpr GLSide gl{"glGenTextures", "glDeleteTextures", isTexture};
    // A render target: a new texture on every call, which the file cache
    // would not give. It attaches to the framebuffer bound while it is made.
    static Texture make() {
        unsigned int attachments[] = {GL_COLOR_ATTACHMENT0};
        FBO framebuffer(attachments, 1);
        return Texture(1, 1, GL_COLOR_ATTACHMENT0, 0, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    }
    static std::vector<unsigned int> plainFields(const Texture& t) { return {t.getType()}; }
    static void changePlainFields(Texture& t) { t.setType(t.getType() + 1); }
};

// The location cache is per object, not a copied field (ShaderTest).
template <> struct Counted<ShaderProgram> : NameOnly {
    static constexpr const char* label = "ShaderProgram";
    static constexpr GLSide gl{"glCreateProgram", "glDeleteProgram", isProgram};
    static ShaderProgram make() { return ShaderProgram(); }
};

template <> struct Counted<Sampler> : NameOnly {
    static constexpr const char* label = "Sampler";
    static constexpr GLSide gl{"glCreateSamplers", "glDeleteSamplers", isSampler};
    static Sampler make() { return Sampler(GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR); }
};

template <typename T> class CountedHandleTest : public GLTest {
    static_assert(std::is_copy_constructible_v<T> && std::is_copy_assignable_v<T>,
                  "counted wrappers are held and passed by value");

protected:
    using C = Counted<T>;
    using Key = typename decltype(T::handler_count)::key_type;

    static bool entered(unsigned int name) { return T::handler_count.count(static_cast<Key>(name)) != 0; }
    static std::size_t holders(unsigned int name) {
        return static_cast<std::size_t>(T::handler_count.at(static_cast<Key>(name)));
    }
};

struct CountedLabel {
    template <typename T> static std::string GetName(int) { return Counted<T>::label; }
};

using CountedTypes = ::testing::Types<VAO, BO, UBO, Texture, ShaderProgram, Sampler>;
TYPED_TEST_SUITE(CountedHandleTest, CountedTypes, CountedLabel);

TYPED_TEST(CountedHandleTest, CopiesShareOneNameAndTheLastHolderDeletesIt) {
    using C = typename TestFixture::C;
    GLRecorder rec;
    std::unique_ptr<TypeParam> first(new TypeParam(C::make()));
    const unsigned int name = first->handler;
    EXPECT_EQ(this->holders(name), 1u);
    {
        TypeParam copy(*first);
        EXPECT_EQ(copy.handler, name);
        EXPECT_EQ(this->holders(name), 2u);
        first.reset();
        EXPECT_EQ(this->holders(name), 1u);
        EXPECT_EQ(rec.count(C::gl.deleteCall), 0u);
        EXPECT_TRUE(C::gl.isObject(name)) << "the copy still names a live object";
    }
    EXPECT_EQ(rec.count(C::gl.deleteCall), 1u);
    EXPECT_FALSE(C::gl.isObject(name));
    EXPECT_FALSE(this->entered(name));
    EXPECT_EQ(rec.count(C::gl.createCall), 1u) << "copying never creates a GL object";
}

TYPED_TEST(CountedHandleTest, AssignmentOverTheOnlyHolderDeletesItsNameAndSharesTheOther) {
    using C = typename TestFixture::C;
    TypeParam a = C::make();
    TypeParam b = C::make();
    C::changePlainFields(b);
    const unsigned int nameA = a.handler;
    const unsigned int nameB = b.handler;
    ASSERT_NE(nameA, nameB);
    GLRecorder rec;
    a = b;
    ASSERT_EQ(rec.count(C::gl.deleteCall), 1u);
    EXPECT_FALSE(C::gl.isObject(nameA)) << "its only holder let it go";
    EXPECT_FALSE(this->entered(nameA));
    EXPECT_TRUE(C::gl.isObject(nameB));
    EXPECT_EQ(this->holders(nameB), 2u);
    EXPECT_EQ(a.handler, nameB);
    EXPECT_EQ(C::plainFields(a), C::plainFields(b));
    EXPECT_EQ(rec.count(C::gl.createCall), 0u);
}

TYPED_TEST(CountedHandleTest, AssignmentOverASharedHolderKeepsItsNameForTheOthers) {
    using C = typename TestFixture::C;
    TypeParam a = C::make();
    TypeParam keeper(a);
    TypeParam b = C::make();
    const unsigned int nameA = a.handler;
    GLRecorder rec;
    a = b;
    EXPECT_EQ(rec.count(C::gl.deleteCall), 0u);
    EXPECT_TRUE(C::gl.isObject(nameA));
    EXPECT_EQ(this->holders(nameA), 1u);
    EXPECT_EQ(this->holders(b.handler), 2u);
    EXPECT_EQ(keeper.handler, nameA);
}

TYPED_TEST(CountedHandleTest, SelfAndSameHandleAssignmentMakeNoCallButCopyThePlainFields) {
    using C = typename TestFixture::C;
    TypeParam a = C::make();
    GLRecorder rec;
    a = a;
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_TRUE(C::gl.isObject(a.handler)) << "a sole holder assigned to itself keeps its object";
    EXPECT_EQ(this->holders(a.handler), 1u);

    TypeParam same(a);
    C::changePlainFields(same);
    if (!C::plainFields(a).empty()) {
        ASSERT_NE(C::plainFields(a), C::plainFields(same));
    }
    rec.clear();
    a = a;
    a = same;
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(this->holders(a.handler), 2u);
    EXPECT_EQ(C::plainFields(a), C::plainFields(same)) << "copied even when the handles are equal";
}

TYPED_TEST(CountedHandleTest, RecycledNameGetsCountOneNotOneMore) {
    using C = typename TestFixture::C;
    using Key = typename TestFixture::Key;
    // Leave a stale count on every free name GL might hand out next: the
    // driver may go on above the highest name it gave out so far (other
    // tests create thousands), so the range starts from a name it gives now.
    const unsigned int staleRange = C::make().handler + 4096u;
    std::vector<unsigned int> stale;
    for (unsigned int n = 1; n < staleRange; ++n)
        if (!this->entered(n)) {
            TypeParam::handler_count[static_cast<Key>(n)] = 7;
            stale.push_back(n);
        }
    TypeParam fresh = C::make();
    const std::size_t count = this->holders(fresh.handler);
    for (unsigned int n : stale)
        if (n != fresh.handler)
            TypeParam::handler_count.erase(static_cast<Key>(n));
    EXPECT_LT(fresh.handler, staleRange) << "the new name must be one that carried a stale count";
    EXPECT_EQ(count, 1u);
}

} // namespace
