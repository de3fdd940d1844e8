// Node without GL: local and world matrices, the change flags and whom they
// reach, parent links under copy, assignment, relinking and destruction.

#include "Node.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exposes the cached state that the public interface only uses internally.
class Probe : public Node {
public:
    explicit Probe(Node* parent = nullptr) : Node(parent) {}

    // Tells a change above the node (an edited ancestor, a new or lost parent) from an edit of the
    // node itself, which isChanged() reports.
    bool parentChanged() const { return parent_changed; }
    // Hands out the stored matrix without rebuilding it, so it may be stale, where
    // getTransformMatrix() brings it up to date first.
    const glm::mat4& cachedWorld() const { return result_transform; }
    const glm::mat4& cachedLocal() const { return transform; }
    // Writes behind the flags' back, to see whether a cached matrix is reused.
    void setPositionUnflagged(const glm::vec3& p) { position = p; }
    // The flags drop because the matrices are really rebuilt, so afterwards the cached pair is
    // current as well. The tests go from parent to child.
    void clearFlags() { recalcMatrices(); }
};

// Counts how often its matrices are asked for.
class CountingParent : public Probe {
public:
    // A child that rebuilds its world matrix calls this on its parent through the virtual
    // function, so the count shows whether a child looked upwards at all.
    void recalcMatrices() override {
        ++asked;
        Probe::recalcMatrices();
    }
    int asked = 0;
};

// With w = 1 the translation counts; a direction with w = 0 would lose it.
glm::vec3 apply(const glm::mat4& m, glm::vec3 p) { return glm::vec3(m * glm::vec4(p, 1.0f)); }

// glm stores matrices by column, so the first index is the column and the failure text names both.
void expectMatNear(const glm::mat4& a, const glm::mat4& b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], 1e-5f) << "column " << c << " row " << r;
}

void expectVecNear(glm::vec3 a, glm::vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Returns a copy, which a test may sort or compare without touching the node's own list.
std::vector<Node*> kids(const Node& n) { return n.getChildren(); }

TEST(NodeTest, LocalMatrixScalesThenRotatesThenTranslates) {
    Node n;
    n.e_position() = {1.0f, 2.0f, 3.0f};
    expectMatNear(n.getTransformMatrix(), glm::translate(glm::mat4(1.0f), {1.0f, 2.0f, 3.0f}));

    n.e_scale() = glm::vec3(2.0f);
    const glm::mat4& m = n.getTransformMatrix();
    // With no rotation the scale shows on the diagonal alone, and the translation column stays
    // (1,2,3), not doubled, since the move comes last.
    EXPECT_EQ(glm::vec4(m[0][0], m[1][1], m[2][2], m[3][3]), glm::vec4(2, 2, 2, 1));
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(1, 2, 3));

    // Scale along x, a quarter turn about z, then the move: (1,0,0) -> (2,0,0)
    // -> (0,2,0) -> (1,2,0). Any other order lands elsewhere.
    Node t;
    t.e_position() = {1.0f, 0.0f, 0.0f};
    t.e_rotation() = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    t.e_scale() = {2.0f, 1.0f, 1.0f};
    // Turning before scaling would take (1,0,0) to (0,1,0), which a scale along x leaves alone,
    // and end at (1,1,0).
    expectVecNear(apply(t.getTransformMatrix(), {1, 0, 0}), {1, 2, 0});
}

TEST(NodeTest, WorldMatrixFollowsAnEditedAncestor) {
    Node root;
    Node parent(&root);
    Node child(&parent);
    parent.e_position() = {1.0f, 0.0f, 0.0f};
    child.e_position() = {0.0f, 1.0f, 0.0f};
    expectVecNear(apply(child.getTransformMatrix(), {0, 0, 0}), {1, 1, 0});

    // Only the parent is edited. The child, whose matrix was just cached, has to learn of it
    // through its flag to move from (1,1,0) to (5,1,0).
    parent.e_position() = {5.0f, 0.0f, 0.0f};
    expectVecNear(apply(child.getTransformMatrix(), {0, 0, 0}), {5, 1, 0});
    // The root's scale applies to the whole chain below it, the parent's offset included: (5,1,0)
    // becomes (10,2,0).
    root.e_scale() = glm::vec3(2.0f);
    expectVecNear(apply(child.getTransformMatrix(), {0, 0, 0}), {10, 2, 0});
}

TEST(NodeTest, EditFlagsEveryDescendantButNotTheNodesAncestors) {
    Probe top;
    Probe mid(&top);
    Probe leaf(&mid);
    Probe other(&top);
    // Start from clean nodes, so that each flag seen below can only come from the one edit.
    for (Probe* p : {&top, &mid, &leaf, &other})
        p->clearFlags();

    // Asking for the editable rotation is enough to raise the flags; no value needs to be written.
    mid.e_rotation();
    EXPECT_TRUE(mid.isChanged());
    EXPECT_FALSE(mid.parentChanged()) << "the edited node's own parent flag stays";
    EXPECT_TRUE(leaf.parentChanged());
    EXPECT_FALSE(leaf.isChanged());
    EXPECT_FALSE(top.isChanged());
    EXPECT_FALSE(top.parentChanged());
    EXPECT_FALSE(other.parentChanged()) << "a sibling is not a descendant";
}

// Relinking does not walk down the subtree. Code that moves a node with children must expect their
// cached world matrices to stay as they were until something above them is edited.
TEST(NodeTest, RelinkFlagsOnlyTheNodeAndChildrenKeepTheirCachedWorld) {
    Probe a;
    Probe b;
    b.e_position() = {3.0f, 0.0f, 0.0f};
    Probe mover;
    Probe child(&mover);
    child.e_position() = {0.0f, 1.0f, 0.0f};
    for (Probe* p : {&a, &b, &mover, &child})
        p->clearFlags();
    // A copy rather than a reference, so that the check below cannot compare the cached matrix
    // with itself.
    const glm::mat4 before = child.getTransformMatrix();

    mover.setParent(&b);
    EXPECT_TRUE(mover.parentChanged());
    EXPECT_FALSE(mover.isChanged());
    EXPECT_FALSE(child.parentChanged());
    // The child stays at (0,1,0), although through its new grandparent it would be at (3,1,0).
    expectMatNear(child.getTransformMatrix(), before);
    expectVecNear(apply(mover.getTransformMatrix(), {0, 0, 0}), {3, 0, 0});

    // The next edit of an ancestor brings the child up to date.
    b.e_position() = {4.0f, 0.0f, 0.0f};
    // The edit's flag passes through the mover to the child, which adds up its own (0,1,0), the
    // mover's zero offset and b's (4,0,0).
    expectVecNear(apply(child.getTransformMatrix(), {0, 0, 0}), {4, 1, 0});
}

// A link to the node itself or to one of its descendants would close a loop, in which walks up or
// down the tree find no end. A link to the current parent has nothing to change, so it must not
// raise a flag either.
TEST(NodeTest, RefusedLinksChangeNothing) {
    struct Case {
        std::string name;
        // Picks the node to link to by its role, because the four nodes are built afresh for each
        // case. Lambdas without captures convert to this plain function pointer.
        Probe* (*target)(Probe& self, Probe& child, Probe& grandchild, Probe& parent);
    };
    const std::vector<Case> cases = {
        {"itself", [](Probe& s, Probe&, Probe&, Probe&) { return &s; }},
        {"its child", [](Probe&, Probe& c, Probe&, Probe&) { return &c; }},
        {"its grandchild", [](Probe&, Probe&, Probe& g, Probe&) { return &g; }},
        {"its current parent", [](Probe&, Probe&, Probe&, Probe& p) { return &p; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe parent;
        Probe self(&parent);
        Probe child(&self);
        Probe grandchild(&child);
        for (Probe* p : {&parent, &self, &child, &grandchild})
            p->clearFlags();

        self.setParent(c.target(self, child, grandchild, parent));

        // The links are checked from both ends, the parent pointer and the lists of children,
        // since a half-done relink could change just one of them.
        EXPECT_EQ(self.getParent(), &parent);
        EXPECT_EQ(kids(parent), std::vector<Node*>{&self});
        EXPECT_EQ(kids(self), std::vector<Node*>{&child});
        EXPECT_EQ(kids(child), std::vector<Node*>{&grandchild});
        for (Probe* p : {&parent, &self, &child, &grandchild}) {
            EXPECT_FALSE(p->parentChanged());
            EXPECT_FALSE(p->isChanged());
        }
    }
}

TEST(NodeTest, UnlinkedNodeLeavesTheListAndItsWorldIsItsLocal) {
    Node parent;
    parent.e_position() = {9.0f, 0.0f, 0.0f};
    Node first(&parent);
    Node second(&parent);
    Node third(&parent);
    second.e_position() = {0.0f, 2.0f, 0.0f};
    // Caches a world matrix that includes the parent's x = 9. Without a flag raised by the
    // unlinking, the check below would still find (9,2,0).
    second.getTransformMatrix();

    second.setParent(nullptr);
    EXPECT_EQ(kids(parent), (std::vector<Node*>{&first, &third}));
    EXPECT_EQ(second.getParent(), nullptr);
    expectMatNear(second.getTransformMatrix(), glm::translate(glm::mat4(1.0f), {0, 2, 0}));

    second.setParent(&parent);
    EXPECT_EQ(kids(parent), (std::vector<Node*>{&first, &third, &second})) << "re-linking appends";
}

// A child has one parent, so the children stay with the source, while the copy is appended to the
// list of the parent they share.
TEST(NodeTest, CopyJoinsTheSourcesParentWithoutChildren) {
    Probe parent;
    Probe before(&parent);
    Probe source(&parent);
    Probe child(&source);
    source.e_position() = {1.0f, 2.0f, 3.0f};
    // Cleans the source, so that the copy can take over both matrices and needs no flags.
    source.getTransformMatrix();

    Probe copy(source);
    EXPECT_EQ(copy.getParent(), &parent);
    EXPECT_EQ(kids(parent), (std::vector<Node*>{&before, &source, &copy}));
    EXPECT_TRUE(copy.getChildren().empty());
    EXPECT_EQ(kids(source), std::vector<Node*>{&child});
    EXPECT_FALSE(copy.isChanged());
    EXPECT_FALSE(copy.parentChanged());
    // Compares the stored matrices directly, as getTransformMatrix() could hide a missing copy by
    // rebuilding it.
    expectMatNear(copy.cachedLocal(), source.cachedLocal());
    expectMatNear(copy.cachedWorld(), source.cachedWorld());

    // Stale matrices are not carried over; the flags make the copy rebuild.
    source.e_position() = {4.0f, 0.0f, 0.0f};
    Probe dirty(source);
    EXPECT_TRUE(dirty.isChanged());
    // The copy's local matrix is still the identity here; the first request below builds it from
    // the copied position.
    expectMatNear(dirty.cachedLocal(), glm::mat4(1.0f));
    expectVecNear(apply(dirty.getTransformMatrix(), {0, 0, 0}), {4, 0, 0});
}

// Assignment moves the target from one parent's list to the end of the other's, and its own
// children move along with it.
TEST(NodeTest, AssignmentTakesTransformAndParentButKeepsOwnChildren) {
    Probe oldParent;
    Probe newParent;
    newParent.e_position() = {10.0f, 0.0f, 0.0f};
    Probe a(&oldParent);
    Probe aChild(&a);
    Probe b(&newParent);
    b.e_position() = {0.0f, 1.0f, 0.0f};
    b.e_scale() = glm::vec3(3.0f);
    for (Probe* p : {&oldParent, &newParent, &a, &aChild, &b})
        p->clearFlags();

    Node& result = (a = b);
    EXPECT_EQ(&result, &a);
    EXPECT_EQ(a.c_position(), b.c_position());
    EXPECT_EQ(a.c_scale(), b.c_scale());
    EXPECT_EQ(a.getParent(), &newParent);
    EXPECT_TRUE(oldParent.getChildren().empty());
    EXPECT_EQ(kids(newParent), (std::vector<Node*>{&b, &a}));
    EXPECT_EQ(kids(a), std::vector<Node*>{&aChild});
    EXPECT_TRUE(b.getChildren().empty());
    EXPECT_FALSE(a.parentChanged()) << "the source's clean world matrix is taken as is";
    EXPECT_FALSE(aChild.parentChanged()) << "descendants of the target are not flagged";
    // b's world origin is its offset (0,1,0) plus the parent's (10,0,0). The scale of 3 does not
    // move an origin.
    expectVecNear(apply(a.getTransformMatrix(), {0, 0, 0}), {10, 1, 0});
}

// The source's cached world matrix still holds the parent's old x = 5. Taking it over without its
// flag would put the target at (5,1,0).
TEST(NodeTest, AssignmentFromAStaleSiblingRebuildsTheWorldMatrix) {
    Node parent;
    parent.e_position() = {5.0f, 0.0f, 0.0f};
    Node target(&parent);
    Node source(&parent);
    source.e_position() = {0.0f, 1.0f, 0.0f};
    source.getTransformMatrix();
    parent.e_position() = {7.0f, 0.0f, 0.0f};
    target.getTransformMatrix(); // clean again, while the source stays stale

    target = source;
    expectVecNear(apply(target.getTransformMatrix(), {0, 0, 0}), {7, 1, 0});
}

TEST(NodeTest, DestroyedParentDetachesItsChildrenAndLeavesItsOwnParent) {
    Probe grand;
    // Held by pointer so that the parent can be destroyed before its children, which as locals
    // live to the end of the test.
    auto parent = std::make_unique<Probe>(&grand);
    Probe c1(parent.get());
    Probe c2(parent.get());
    // With three children, a walk that skips entries while the list shrinks would leave one of
    // them linked.
    Probe c3(parent.get());
    Probe leaf(&c2);
    for (Probe* p : {&c1, &c2, &c3, &leaf})
        p->clearFlags();

    parent.reset();
    EXPECT_TRUE(grand.getChildren().empty());
    for (Probe* c : {&c1, &c2, &c3}) {
        EXPECT_EQ(c->getParent(), nullptr);
        // Their cached world matrices were built with the lost parent, so they need rebuilding.
        EXPECT_TRUE(c->parentChanged());
    }
    EXPECT_EQ(leaf.getParent(), &c2) << "subtrees below the children stay as they are";
    EXPECT_FALSE(leaf.parentChanged());
}

TEST(NodeTest, GrowingVectorKeepsEveryParentListExact) {
    Node outside;
    std::vector<Node> nodes;
    // Room for both nodes up front, so that neither moves before the grandchild is linked to the
    // first one's address.
    nodes.reserve(2);
    nodes.emplace_back(&outside);
    nodes.emplace_back(&outside);
    Node grandchild(&nodes[0]);
    // The temporary joins the list of outside as well and has to leave it again when it is
    // destroyed, beside the element made from it.
    for (int i = 0; i < 5; ++i)
        nodes.push_back(Node(&outside)); // past capacity more than once

    // The order of a relocation is the vector's business; each relocated
    // node must be listed exactly once, at its new address.
    std::vector<Node*> expected;
    // Addresses in a vector rise with the index, so this list is already in the order that
    // sortedKids gives.
    for (Node& n : nodes)
        expected.push_back(&n);
    const auto sortedKids = [&] {
        std::vector<Node*> k = kids(outside);
        std::sort(k.begin(), k.end());
        return k;
    };
    EXPECT_EQ(sortedKids(), expected);
    EXPECT_EQ(grandchild.getParent(), nullptr) << "the old element it hung from is gone";

    // Copying the whole vector adds the copies as further siblings.
    std::vector<Node> copies(nodes);
    // Seven nodes and seven copies make fourteen entries.
    EXPECT_EQ(outside.getChildren().size(), 2 * nodes.size());
    copies.clear();
    EXPECT_EQ(sortedKids(), expected);
}

TEST(NodeTest, CleanNodeReusesItsCachedMatricesWithoutAskingItsParent) {
    CountingParent parent;
    Probe child(&parent);
    child.e_position() = {1.0f, 0.0f, 0.0f};
    child.getTransformMatrix();
    // The first build has asked the parent already, so what matters below is whether the count
    // rises from here.
    const int asked = parent.asked;

    // Were the matrix rebuilt despite the clear flags, x = 50 would show up below.
    child.setPositionUnflagged({50.0f, 0.0f, 0.0f});
    expectVecNear(apply(child.getTransformMatrix(), {0, 0, 0}), {1, 0, 0});
    EXPECT_EQ(parent.asked, asked);

    // A parent-only flag rebuilds the world matrix from the cached local one.
    parent.e_position() = {0.0f, 2.0f, 0.0f};
    // The x of 1 comes from the cached local matrix. A rebuild from the position would give
    // (50,2,0).
    expectVecNear(apply(child.getTransformMatrix(), {0, 0, 0}), {1, 2, 0});
    EXPECT_GT(parent.asked, asked);
}

} // namespace
