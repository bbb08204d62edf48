/*
 * Checks the line, vector and matrix functions against values worked out by hand, a scalar
 * recomputation and identities such as a matrix times its inverse. The expected results fix
 * conventions that callers depend on: vectors are rows, so in a product the left matrix acts
 * first, and a line's positive side is on the right of its direction. Degenerate input has its own
 * result in each case: NaN for a line through coincident points, zero for a normalized zero
 * vector, and the identity with a false flag for a singular matrix.
 */
#include "common/d3dx_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "common/vec.h"

namespace waygrid {
namespace {

constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
// Needed even for right angles: kHalfPi is a rounded float, so its cosine is a tiny number rather
// than zero.
constexpr float kTol = 1e-6f;

void expectVec3Near(Vec3 actual, Vec3 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// A tolerance of 0 turns this into an exact comparison, used where no rounding may occur.
void expectMatrixNear(const Matrix& a, const Matrix& b, float tol = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << "," << j;
}

// Expects four rows of four values, as the indices are not checked against the matrix size. Rows
// are written in the order in which a row vector is multiplied.
Matrix fromRows(std::initializer_list<std::initializer_list<float>> rows) {
    Matrix m;
    int i = 0;
    for (auto row : rows) {
        int j = 0;
        for (float v : row)
            m.m[i][j++] = v;
        ++i;
    }
    return m;
}

TEST(LineThrough, IsUnitWithPositiveSideOnTheRight) {
    // Here dx = 2, dz = 0 and the length is 2, so a = dz / 2 = 0 and b = -dx / 2 = -1. The point
    // (1, -3) then gives -1 * -3 = 3.
    const EdgeLine l = lineThrough({0.0f, 0.0f}, {2.0f, 0.0f});
    EXPECT_FLOAT_EQ(l.a, 0.0f);
    EXPECT_FLOAT_EQ(l.b, -1.0f);
    EXPECT_FLOAT_EQ(l.c, 0.0f);
    // Heading +x with z up, the right is −z.
    EXPECT_FLOAT_EQ(l.value({1.0f, -3.0f}), 3.0f);

    // The step is (3, 4), which gives a = 4/5, b = -3/5 and c = (3 - 4) / 5 = -0.2. The end point
    // must lie on the line: 3.2 - 3.0 - 0.2 = 0.
    const EdgeLine d = lineThrough({1.0f, 1.0f}, {4.0f, 5.0f}); // length 5
    EXPECT_FLOAT_EQ(d.a, 0.8f);
    EXPECT_FLOAT_EQ(d.b, -0.6f);
    EXPECT_FLOAT_EQ(d.c, (3.0f * 1.0f - 4.0f * 1.0f) / 5.0f);
    EXPECT_NEAR(d.value({4.0f, 5.0f}), 0.0f, kTol);
}

TEST(LineThrough, CoincidentPointsGiveNaN) {
    // The length is zero, so each coefficient is 0 / 0. The NaN carries on into value(), where
    // every ordered comparison with it is false.
    const EdgeLine l = lineThrough({1.0f, 2.0f}, {1.0f, 2.0f});
    EXPECT_TRUE(std::isnan(l.a));
    EXPECT_TRUE(std::isnan(l.value({0.0f, 0.0f})));
}

// The line is worked out with one division of three lanes: each must be the scalar
// quotient, bit for bit, for steps of every length and size, tiny, huge and not finite.
TEST(LineThrough, GivesTheScalarQuotientsBitForBit) {
    // Comparing bit patterns separates -0 from +0 and lets a NaN match an identical NaN, neither
    // of which == does.
    const auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    uint32_t state = 12345;
    // Unsigned arithmetic wraps by definition, and the fixed start gives the same points on every
    // run.
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state;
    };
    const float specials[] = {0.0f, -0.0f, 1e-30f, 1e-44f, 3e38f, -3e38f, HUGE_VALF, std::nanf("")};
    for (int i = 0; i < 20000; ++i) {
        Vec2 p[2];
        for (Vec2& q : p) {
            // The exponent runs from -30 to 29. The cast to int comes before the subtraction,
            // which would wrap around in unsigned arithmetic.
            const float scale = std::ldexp(1.0f, static_cast<int>(next() % 60) - 30);
            q = {(static_cast<float>(next() % 20001) - 10000.0f) * scale,
                 (static_cast<float>(next() % 20001) - 10000.0f) * scale};
            // Only x takes special values: signed zeros, a subnormal, infinity, NaN, and 3e38 with
            // -3e38, whose difference overflows to infinity.
            if (next() % 16 == 0) q.x = specials[next() % 8];
        }
        // Makes the points coincide now and then, which random draws would hardly do, so the
        // zero-length case is compared bit for bit too.
        if (i % 97 == 0) p[1] = p[0];
        const float dx = p[1].x - p[0].x, dz = p[1].z - p[0].z;
        // The order of operations in these reference formulas counts, because regrouping them
        // could change the rounding and so the last bit.
        const float len = std::sqrt(dx * dx + dz * dz);
        const EdgeLine line = lineThrough(p[0], p[1]);
        ASSERT_EQ(bits(line.a), bits(dz / len)) << i;
        ASSERT_EQ(bits(line.b), bits(-dx / len)) << i;
        ASSERT_EQ(bits(line.c), bits((dx * p[0].z - dz * p[0].x) / len)) << i;
    }
}

TEST(Distance, PlanarAndSpatial) {
    EXPECT_FLOAT_EQ(distance2D({1.0f, 1.0f}, {4.0f, 5.0f}), 5.0f);
    // 4 + 9 + 36 = 49, so the length is exactly 7.
    EXPECT_FLOAT_EQ(distance3D({0.0f, 0.0f, 0.0f}, {2.0f, 3.0f, 6.0f}), 7.0f);
}

TEST(Normalize, UnitLengthAndZeroStaysZero) {
    const Vec2 v = normalize(Vec2{3.0f, -4.0f});
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, -0.8f);
    const Vec3 w = normalize(Vec3{0.0f, 2.0f, 0.0f});
    EXPECT_EQ(w, (Vec3{0.0f, 1.0f, 0.0f}));
    // A zero vector must come back as zero rather than NaN, unlike a line through coincident
    // points.
    EXPECT_EQ(normalize(Vec2{}), (Vec2{}));
    EXPECT_EQ(normalize(Vec3{}), (Vec3{}));
}

TEST(MatrixRotationY, TurnsXTowardMinusZ) {
    const Matrix r = matrixRotationY(kHalfPi);
    expectVec3Near(vec3TransformCoord({1.0f, 0.0f, 0.0f}, r), {0.0f, 0.0f, -1.0f});
    expectVec3Near(vec3TransformCoord({0.0f, 0.0f, 1.0f}, r), {1.0f, 0.0f, 0.0f});
    expectVec3Near(vec3TransformCoord({0.0f, 5.0f, 0.0f}, r), {0.0f, 5.0f, 0.0f});
}

TEST(MatrixRotationYawPitchRoll, AppliesRollThenPitchThenYaw) {
    // Yaw alone is the rotation about y.
    expectMatrixNear(matrixRotationYawPitchRoll(0.7f, 0.0f, 0.0f), matrixRotationY(0.7f));
    // Pitch turns +z down to −y.
    expectVec3Near(vec3TransformNormal({0.0f, 0.0f, 1.0f}, matrixRotationYawPitchRoll(0.0f, kHalfPi, 0.0f)),
                   {0.0f, -1.0f, 0.0f});
    // Roll first takes x to y, which yaw then leaves alone; yaw first would give −z.
    expectVec3Near(
        vec3TransformNormal({1.0f, 0.0f, 0.0f}, matrixRotationYawPitchRoll(kHalfPi, 0.0f, kHalfPi)),
        {0.0f, 1.0f, 0.0f});
    // The general case equals the product of the three rotations.
    const float yaw = 0.3f, pitch = -0.4f, roll = 1.1f;
    // Written for row vectors: x times this matrix is its first row, (cos, sin, 0), so a positive
    // roll turns x toward y.
    const Matrix rz = fromRows({{std::cos(roll), std::sin(roll), 0, 0},
                                {-std::sin(roll), std::cos(roll), 0, 0},
                                {0, 0, 1, 0},
                                {0, 0, 0, 1}});
    const Matrix rx = fromRows({{1, 0, 0, 0},
                                {0, std::cos(pitch), std::sin(pitch), 0},
                                {0, -std::sin(pitch), std::cos(pitch), 0},
                                {0, 0, 0, 1}});
    // The leftmost factor acts first, so this is roll, pitch, yaw. All three angles are non-zero
    // and different, so swapped factors or arguments would show.
    expectMatrixNear(matrixRotationYawPitchRoll(yaw, pitch, roll),
                     matrixMultiply(matrixMultiply(rz, rx), matrixRotationY(yaw)));
}

TEST(MatrixPerspectiveFovLH, MapsNearAndFarToZeroAndOne) {
    // A right-angled field of view gives a y scale of 1 / tan(45°) = 1, and the aspect of 2 halves
    // it for x. Depth uses 11 / (11 - 1) = 1.1, with -1 * 1.1 as its offset.
    const Matrix p = matrixPerspectiveFovLH(kHalfPi, 2.0f, 1.0f, 11.0f);
    EXPECT_NEAR(p.m[1][1], 1.0f, kTol);
    EXPECT_NEAR(p.m[0][0], 0.5f, kTol);
    EXPECT_FLOAT_EQ(p.m[2][2], 1.1f);
    // This 1 copies the view depth into w, which the later division by w turns into perspective.
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -1.1f);
    EXPECT_FLOAT_EQ(p.m[3][3], 0.0f);
    expectVec3Near(vec3TransformCoord({0.0f, 0.0f, 1.0f}, p), {0.0f, 0.0f, 0.0f});
    expectVec3Near(vec3TransformCoord({0.0f, 0.0f, 11.0f}, p), {0.0f, 0.0f, 1.0f});
    // A point on the upper edge of the field of view lands on y = 1.
    expectVec3Near(vec3TransformCoord({0.0f, 5.0f, 5.0f}, p), {0.0f, 1.0f, 0.88f}, 1e-5f);
    // vec4Transform leaves out the division by w: z = 11 * 1.1 - 1.1 = 11 and w = 11, whose
    // quotient is the 1 expected at the far plane.
    const Vec4 h = vec4Transform({0.0f, 0.0f, 11.0f, 1.0f}, p);
    EXPECT_FLOAT_EQ(h.w, 11.0f);
    EXPECT_NEAR(h.z, 11.0f, 1e-5f);
}

TEST(MatrixMultiply, RowVectorsApplyTheLeftMatrixFirst) {
    const Matrix t = matrixTranslation(1.0f, 2.0f, 3.0f);
    const Matrix r = matrixRotationY(kHalfPi);
    // Translate, then turn: (1, 2, 3) → (3, 2, −1).
    expectVec3Near(vec3TransformCoord({0.0f, 0.0f, 0.0f}, matrixMultiply(t, r)), {3.0f, 2.0f, -1.0f});
    // Turn, then translate: the origin stays at the translation.
    expectVec3Near(vec3TransformCoord({0.0f, 0.0f, 0.0f}, matrixMultiply(r, t)), {1.0f, 2.0f, 3.0f});
    expectMatrixNear(matrixMultiply(t, matrixIdentity()), t, 0.0f);
}

TEST(MatrixTranspose, SwapsRowsAndColumns) {
    // All sixteen values differ, so any misplaced element is noticed; t[1][2], for example, must
    // be the 10 from row 2, column 1.
    const Matrix a = fromRows({{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}});
    const Matrix t = matrixTranspose(a);
    EXPECT_EQ(t.m[0][3], 13.0f);
    EXPECT_EQ(t.m[3][0], 4.0f);
    EXPECT_EQ(t.m[1][2], 10.0f);
    expectMatrixNear(matrixTranspose(t), a, 0.0f);
}

TEST(MatrixInverse, InvertsAndReportsSingular) {
    const Matrix a =
        matrixMultiply(matrixMultiply(matrixRotationYawPitchRoll(0.4f, 0.2f, -0.3f),
                                      fromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}})),
                       matrixTranslation(4.0f, -2.0f, 7.0f));
    // Starts as the opposite of the expected answer, so the check passes only if the call writes
    // the flag; the singular case below starts from true for the same reason.
    bool ok = false;
    const Matrix inv = matrixInverse(a, &ok);
    EXPECT_TRUE(ok);
    expectMatrixNear(matrixMultiply(a, inv), matrixIdentity());
    expectMatrixNear(matrixMultiply(inv, a), matrixIdentity());
    // A hand-checked case: the inverse of a translation.
    expectMatrixNear(matrixInverse(matrixTranslation(1.0f, 2.0f, 3.0f)),
                     matrixTranslation(-1.0f, -2.0f, -3.0f));

    // The second row is twice the first, so the determinant is 0 and no inverse exists.
    const Matrix singular = fromRows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    ok = true;
    expectMatrixNear(matrixInverse(singular, &ok), matrixIdentity(), 0.0f);
    EXPECT_FALSE(ok);
}

TEST(Vec3Transform, NormalIgnoresTranslation) {
    const Matrix m = matrixMultiply(matrixRotationY(kHalfPi), matrixTranslation(10.0f, 20.0f, 30.0f));
    expectVec3Near(vec3TransformNormal({1.0f, 0.0f, 0.0f}, m), {0.0f, 0.0f, -1.0f});
    // The turned point (0, 0, -1) plus the translation gives (10, 20, 29). The wider tolerance is
    // needed because neighbouring floats near 29 are already about 2e-6 apart, more than kTol.
    expectVec3Near(vec3TransformCoord({1.0f, 0.0f, 0.0f}, m), {10.0f, 20.0f, 29.0f}, 1e-5f);
}

} // namespace
} // namespace waygrid
