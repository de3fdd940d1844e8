// Scene: copies and assignments whose nodes point into themselves, nothing
// left pointing into a destroyed scene, and the render of every model in order.

#include "Scene.h"

#include "GLRecorder.h"
#include "GLTest.h"
#include "TestPrograms.h"

#include <glm/gtc/matrix_transform.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds scenes whose nodes, models and cameras hang from one another and from nodes outside, then
// copies, assigns, destroys or renders them and checks the links and GL calls that result. Fixture
// makes the linked scene, and expectMirrors compares a copy with it while both are alive, because
// an outside parent then lists a child from each. Links are compared by address, so elements must
// be in their final place before anything is attached to them. Rendering is judged from the calls
// GLRecorder collects, so a recorder has to exist before the code it watches runs.
Camera makeCamera() { return Camera(1.0f, glm::vec3(0.0f), glm::vec3(0.0f), 60.0f); }

// Counts the matches instead of stopping at the first, so a child registered twice fails just like
// one that is missing.
bool lists(const Node& parent, const Node* child) {
    int n = 0;
    for (const Node* c : parent.getChildren())
        n += c == child;
    return n == 1;
}

// A scene whose elements hang from every kind of parent the copy must handle.
struct Fixture {
    Node outsideParent;
    Scene scene;

    Fixture() {
        // Reserving the exact final sizes (3, 4 and 2) keeps elements from moving while the
        // vectors grow, so a link made early still names the right address.
        scene.nodes.reserve(3);
        scene.models.reserve(4);
        scene.cameras.reserve(2);
        scene.nodes.emplace_back(&scene.root);
        scene.nodes.emplace_back(nullptr);
        scene.nodes.emplace_back(&scene.root);
        scene.models.emplace_back(&scene.root);
        scene.models.emplace_back(&scene.root);
        scene.models.emplace_back(&scene.nodes[2]);
        scene.models.emplace_back(&outsideParent);
        scene.cameras.push_back(makeCamera());
        scene.cameras.push_back(makeCamera());
        // Set only once all elements exist, because the chain crosses the containers: nodes[1]
        // hangs from cameras[1], that from cameras[0], that from models[1], and that from the
        // root. A copy that walked the nodes first would meet a parent in a vector it had not
        // reached yet.
        scene.cameras[0].setParent(&scene.models[1]);
        scene.cameras[1].setParent(&scene.cameras[0]);
        scene.nodes[1].setParent(&scene.cameras[1]);
    }
};

// Checks that `copy` mirrors the fixture's structure inside itself.
void expectMirrors(const Scene& copy, const Fixture& f) {
    const Scene& src = f.scene;
    // The sizes are asserted because the checks below index up to them. A failure returns from
    // this helper only; the calling test goes on.
    ASSERT_EQ(copy.nodes.size(), 3u);
    ASSERT_EQ(copy.models.size(), 4u);
    ASSERT_EQ(copy.cameras.size(), 2u);
    // The cast is there to form Node* addresses for the expected lists; nothing is written through
    // it.
    Scene& c = const_cast<Scene&>(copy);

    EXPECT_EQ(c.nodes[0].getParent(), &c.root);
    EXPECT_EQ(c.nodes[1].getParent(), &c.cameras[1]);
    EXPECT_EQ(c.nodes[2].getParent(), &c.root);
    EXPECT_EQ(c.models[0].getParent(), &c.root);
    EXPECT_EQ(c.models[1].getParent(), &c.root);
    EXPECT_EQ(c.models[2].getParent(), &c.nodes[2]);
    EXPECT_EQ(c.models[3].getParent(), &f.outsideParent) << "an outside parent is kept";
    EXPECT_EQ(c.cameras[0].getParent(), &c.models[1]);
    EXPECT_EQ(c.cameras[1].getParent(), &c.cameras[0]);

    // Nodes first, then models, each by rising index.
    EXPECT_EQ(c.root.getChildren(), (std::vector<Node*>{&c.nodes[0], &c.nodes[2], &c.models[0], &c.models[1]}));
    EXPECT_EQ(c.nodes[2].getChildren(), std::vector<Node*>{&c.models[2]});
    EXPECT_EQ(c.models[1].getChildren(), std::vector<Node*>{&c.cameras[0]});
    EXPECT_EQ(c.cameras[1].getChildren(), std::vector<Node*>{&c.nodes[1]});

    // The source is checked too: a copy that registered its elements with the source's root or
    // nodes would lengthen these lists.
    Scene& s = const_cast<Scene&>(src);
    EXPECT_EQ(s.root.getChildren(), (std::vector<Node*>{&s.nodes[0], &s.nodes[2], &s.models[0], &s.models[1]}))
        << "the source keeps exactly its own";
    EXPECT_EQ(s.nodes[2].getChildren(), std::vector<Node*>{&s.models[2]});
    EXPECT_EQ(s.cameras[1].getChildren(), std::vector<Node*>{&s.nodes[1]});
    // The fixture's model registered first and the copy's after it, so the outside parent lists
    // them in that order. An entry left behind by a temporary would show up here as a third.
    EXPECT_EQ(f.outsideParent.getChildren(), (std::vector<Node*>{&s.models[3], &c.models[3]}));

    // Equal handler values mean the copy names the same vertex array, not a duplicate of it.
    EXPECT_EQ(c.models[0].vao.handler, s.models[0].vao.handler) << "models share their GL objects";
}

using SceneTest = GLTest;

// Each way returns the scene in a unique_ptr, so it stays at one address from the copy to the
// checks; moving the Scene itself would change the addresses being tested.
TEST_F(SceneTest, CopiesPointIntoThemselves) {
    struct Way {
        const char* name;
        std::function<std::unique_ptr<Scene>(const Scene&)> copy;
    };
    const Way ways[] = {
        {"copy construction", [](const Scene& s) { return std::make_unique<Scene>(s); }},
        {"assignment to an empty scene",
         [](const Scene& s) {
             auto t = std::make_unique<Scene>();
             *t = s;
             return t;
         }},
        {"assignment over a scene with its own elements",
         [](const Scene& s) {
             // The target starts with 5 nodes, 1 model and 3 cameras against the source's 3, 4 and
             // 2, so the assignment must both shrink and grow vectors. nodes[4] and cameras[2]
             // have no counterpart in the source, and a link left over from cameras[2] would
             // appear among the root's children.
             auto t = std::make_unique<Scene>();
             t->nodes.resize(5);
             t->models.emplace_back(&t->nodes[4]);
             t->cameras.push_back(makeCamera());
             t->cameras.push_back(makeCamera());
             t->cameras.push_back(makeCamera());
             t->cameras[2].setParent(&t->root);
             *t = s;
             return t;
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // A new fixture for each way, so that outsideParent begins with the fixture's own model as
        // its single child.
        Fixture f;
        std::unique_ptr<Scene> copy = way.copy(f.scene);
        expectMirrors(*copy, f);
        // Destroying the copy must take its model off the outside parent and leave the source's
        // entry in place.
        copy.reset();
        EXPECT_EQ(f.outsideParent.getChildren(), std::vector<Node*>{&f.scene.models[3]});
    }
}

TEST_F(SceneTest, NullParentStaysNullAndTheRootKeepsItsParent) {
    // Declared before both scenes and so destroyed after them, which keeps the root's parent valid
    // for as long as either root refers to it.
    Node holder;
    Scene s;
    s.root.setParent(&holder);
    s.nodes.emplace_back(nullptr);
    s.models.emplace_back(nullptr);
    Scene copy(s);
    EXPECT_EQ(copy.nodes[0].getParent(), nullptr);
    EXPECT_EQ(copy.models[0].getParent(), nullptr);
    EXPECT_EQ(copy.root.getParent(), &holder);
    EXPECT_TRUE(lists(holder, &copy.root));
    // Both elements have a null parent, so the copied root must not adopt them as a fallback.
    EXPECT_TRUE(copy.root.getChildren().empty());
}

TEST_F(SceneTest, SelfAssignmentChangesNothing) {
    Fixture f;
    Scene& s = f.scene;
    std::vector<Node*> parents;
    std::vector<std::vector<Node*>> children;
    auto snapshot = [&](Node& n) {
        parents.push_back(n.getParent());
        children.push_back(n.getChildren());
    };
    // Visits the root, nodes, models and cameras in a fixed order, so two snapshots can be
    // compared entry by entry. It clears the vectors first because it runs twice into the same
    // ones.
    auto snapshotAll = [&] {
        parents.clear();
        children.clear();
        snapshot(s.root);
        for (Node& n : s.nodes)
            snapshot(n);
        for (Model& m : s.models)
            snapshot(m);
        for (Camera& c : s.cameras)
            snapshot(c);
    };
    snapshotAll();
    const auto beforeParents = parents;
    const auto beforeChildren = children;
    // The same data pointer afterwards shows that the elements stayed where they were, which the
    // parent and child addresses depend on.
    const Node* nodesData = s.nodes.data();

    GLRecorder rec;
    Scene& alias = s;
    s = alias;
    EXPECT_TRUE(rec.calls().empty());

    snapshotAll();
    EXPECT_EQ(parents, beforeParents);
    EXPECT_EQ(children, beforeChildren);
    EXPECT_EQ(s.nodes.data(), nodesData);
}

TEST_F(SceneTest, DestroyedSceneLeavesNothingOutsidePointingIn) {
    // These outlive the inner block, so they can be inspected after the scene is gone. Both
    // directions are covered: outside parents must lose their children, and outside children must
    // end with a null parent.
    Node outsideParent;
    Node outsideChild;
    Node outsideUnderRoot;
    {
        Scene s;
        s.nodes.emplace_back(&outsideParent);
        s.models.emplace_back(&s.root);
        s.models.emplace_back(&outsideParent);
        s.cameras.push_back(makeCamera());
        s.cameras[0].setParent(&outsideParent);
        outsideChild.setParent(&s.models[0]);
        outsideUnderRoot.setParent(&s.root);
        // One node, one model and one camera: each kind of element has to detach itself.
        EXPECT_EQ(outsideParent.getChildren().size(), 3u);
    }
    EXPECT_TRUE(outsideParent.getChildren().empty());
    EXPECT_EQ(outsideChild.getParent(), nullptr);
    EXPECT_EQ(outsideUnderRoot.getParent(), nullptr);
}

TEST_F(SceneTest, RenderDrawsEveryModelInOrderWithItsOwnMatrixAndMaterial) {
    ShaderProgram program = flatKdProgram();
    UBO material(48, 1);
    {
        Scene empty;
        // The scene has a node and a camera but no model, so rendering has to decide by the models
        // alone that there is nothing to do.
        empty.nodes.emplace_back(&empty.root);
        empty.cameras.push_back(makeCamera());
        GLRecorder rec;
        empty.render(program, material);
        EXPECT_EQ(rec.count("glDrawElements") + rec.count("glDrawArrays"), 0u);
        EXPECT_TRUE(rec.calls().empty()) << "no state is set either";
    }

    const std::vector<glm::vec3> positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    const std::vector<unsigned int> indices = {0, 1, 2, 2, 3, 0, 0, 2, 3};
    Scene s;
    // The root is moved along z and the models along x, so a matrix that leaves out either of them
    // is wrong.
    s.root.e_position() = {0.0f, 0.0f, -1.0f};
    s.models.reserve(3);
    for (int i = 0; i < 3; ++i) {
        s.models.emplace_back(&s.root);
        Model& m = s.models.back();
        m.load_verteces(positions.data(), 4);
        m.load_indices(indices.data(), 9);
        // The first argument is a byte offset and the second a count. Model 2 starts at byte 8,
        // which is index 2, and draws 4 indices, ending at index 5. All three ranges stay inside
        // the 9 loaded indices.
        m.set_index_range(static_cast<std::uint64_t>(i) * 4, 6 - i);
        m.e_position() = {static_cast<float>(i), 0.0f, 0.0f};
        m.material.kd = glm::vec3(0.1f * static_cast<float>(i + 1));
        m.material.p = static_cast<float>(i + 10);
    }

    GLRecorder rec;
    s.render(program, material);
    const std::vector<GLCall> matrices = rec.named("glUniformMatrix4fv");
    const std::vector<GLCall> uploads = rec.named("glBufferData");
    const std::vector<GLCall> drawn = rec.named("glDrawElements");
    ASSERT_EQ(matrices.size(), 3u);
    ASSERT_EQ(uploads.size(), 3u);
    ASSERT_EQ(drawn.size(), 3u);
    // The counts alone would also pass if all matrices were sent before the first draw; this order
    // shows that each model's matrix and material precede its own draw.
    EXPECT_EQ(rec.sequence({"glUniformMatrix4fv", "glBufferData", "glDrawElements"}),
              (std::vector<std::string>{"glUniformMatrix4fv", "glBufferData", "glDrawElements", "glUniformMatrix4fv",
                                        "glBufferData", "glDrawElements", "glUniformMatrix4fv", "glBufferData",
                                        "glDrawElements"}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const glm::mat4 world = glm::translate(glm::mat4(1.0f), {static_cast<float>(i), 0.0f, -1.0f});
        const std::vector<float> sent = matrices[i].dataAs<float>();
        ASSERT_EQ(sent.size(), 16u);
        // Matrices are stored by column, so float k is row k % 4 of column k / 4; k = 12 is
        // world[3][0], the x translation.
        for (int k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(sent[k], world[k / 4][k % 4]);
        const float kd = 0.1f * static_cast<float>(i + 1);
        // Twelve floats in the block's layout: ka, padding, kd, padding, ks, then p in the last
        // slot. For model 1, kd is 0.2 and p is 11. The 0.2 in ka and ks is the material's
        // default, as the test leaves them unset.
        EXPECT_EQ(uploads[i].dataAs<float>(),
                  (std::vector<float>{0.2f, 0.2f, 0.2f, 0, kd, kd, kd, 0, 0.2f, 0.2f, 0.2f, static_cast<float>(i + 10)}));
        // Arguments count from 0, so 3 is the offset into the index buffer and 1 is the number of
        // indices.
        EXPECT_EQ(drawn[i].i(3), 4 * i);
        EXPECT_EQ(drawn[i].i(1), 6 - i);
    }
}

} // namespace
