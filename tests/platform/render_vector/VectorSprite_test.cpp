/*
 * Rasterizes small sprites from JSON descriptions and checks the result in three ways: single
 * pixels, the summed alpha as an area, and the text of refusals. Most pixel tests use an 11 x 11
 * grid at one pixel per unit, where shape edges can be laid exactly through pixel centres and the
 * expected alpha worked out by hand. World y points up while image rows count down, so a point (x,
 * y) of that grid is read at pixel (x + 5, 5 - y). The area and error checks are tables of cases
 * run through one parameterised test each. The last tests cover the limit on drawing work, comment
 * keys and the placeholder image.
 */
#include "platform/render/vector/VectorSprite.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

namespace zb {
namespace {

using nlohmann::json;

using Rgba = std::array<int, 4>;

// Reads one pixel as red, green, blue and alpha, with rows counted from the top. There is no range
// check, so x and y must lie inside the image.
Rgba At(const SpriteImage& s, int x, int y) {
    const std::uint8_t* p = &s.image.rgba[(static_cast<std::size_t>(y) * s.image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Sum of alpha over the image in square world units: what the anti-aliased shape covers.
double CoveredArea(const SpriteImage& s) {
    double sum = 0;
    // Starts at byte 3 and steps by 4, so only alpha is summed. An edge pixel adds its covered
    // fraction.
    for (std::size_t i = 3; i < s.image.rgba.size(); i += 4) sum += s.image.rgba[i] / 255.0;
    // A pixel is 1 / pixelsPerUnit squared in area: at 25 pixels per unit, 625 opaque pixels make
    // one square unit.
    return sum / (s.pixelsPerUnit * s.pixelsPerUnit);
}

// For descriptions that are expected to be valid. A refusal is recorded as a failure with its
// reason, and an empty image is returned so that the helper can still give back a value.
SpriteImage Rasterize(const json& description) {
    std::string error;
    auto sprite = RasterizeSprite(description, error);
    EXPECT_TRUE(sprite.has_value()) << error;
    return sprite.value_or(SpriteImage{});
}

// An 11 x 11 sprite at one pixel per unit with the origin on the centre of pixel (5, 5), so that
// pixel (x, y) has its centre at (x - 5, 5 - y).
json Grid11(json shapes) {
    // A braced list of one may arrive as that one item (compilers differ): wrap it again.
    if (shapes.is_object()) shapes = json::array({shapes});
    // With 11 units at one pixel each and the default pivot in the middle, the image runs from
    // -5.5 to 5.5 on both axes.
    return {{"size", {11, 11}}, {"pixelsPerUnit", 1}, {"shapes", std::move(shapes)}};
}

TEST(VectorSprite, ImageSizeAndPivotFollowTheDescription) {
    SpriteImage s = Rasterize({{"size", {2, 1}}, {"pixelsPerUnit", 10}, {"pivot", {0.25, 0}},
                               {"shapes", {{{"type", "circle"}, {"radius", 0.2}, {"fill", "#fff"}}}}});
    EXPECT_EQ(s.image.width, 20);
    EXPECT_EQ(s.image.height, 10);
    EXPECT_EQ(s.image.rgba.size(), 20u * 10u * 4u);
    EXPECT_FLOAT_EQ(s.pixelsPerUnit, 10);
    EXPECT_FLOAT_EQ(s.pivotX, 0.25f);
    EXPECT_FLOAT_EQ(s.pivotY, 0.0f);
    // The circle sits on the pivot: a quarter of the way in, on the bottom edge.
    EXPECT_EQ(At(s, 5, 9)[3], 255);
    // Column 15 is where the pivot would lie if it were measured from the right edge: 0.75 * 20 =
    // 15.
    EXPECT_EQ(At(s, 15, 9)[3], 0);

    // A size that is not a whole number of pixels is rounded up, and the pivot keeps its place in
    // world units.
    SpriteImage r = Rasterize({{"size", {1.05, 1}}, {"pixelsPerUnit", 10},
                               {"shapes", {{{"type", "circle"}, {"radius", 0.2}, {"fill", "#fff"}}}}});
    // 1.05 units at 10 pixels per unit are 10.5 pixels, which become 11.
    EXPECT_EQ(r.image.width, 11);
    // The default pivot is the middle of the described size, 1.05 / 2 = 0.525 units, and not the
    // middle of the rounded image, which would be 0.55. As a fraction of the 11 pixels it is about
    // 0.477.
    EXPECT_NEAR(r.pivotX * r.image.width / r.pixelsPerUnit, 0.525, 1e-5);
}

TEST(VectorSprite, RectCoversInsideFullyOutsideNotAndItsEdgeByHalf) {
    // The rect spans -3 to 3. Pixel (7, 3) covers 1.5 to 2.5 on both axes and is inside, while
    // column 9 starts at 3.5 and is outside.
    SpriteImage s = Rasterize(Grid11({{{"type", "rect"}, {"size", {6, 6}}, {"fill", "#3366cc"}}}));
    EXPECT_EQ(At(s, 5, 5), (Rgba{0x33, 0x66, 0xcc, 255}));
    EXPECT_EQ(At(s, 7, 3), (Rgba{0x33, 0x66, 0xcc, 255}));
    EXPECT_EQ(At(s, 9, 5)[3], 0);
    EXPECT_EQ(At(s, 0, 0)[3], 0);
    // The right edge, x = 3, runs through the centres of column 8: half covered, colour unchanged
    // (straight alpha).
    Rgba edge = At(s, 8, 5);
    EXPECT_NEAR(edge[3], 128, 2);
    EXPECT_EQ(edge[0], 0x33);
    EXPECT_EQ(edge[2], 0xcc);
    // The corner pixel is covered a quarter.
    EXPECT_NEAR(At(s, 8, 2)[3], 64, 2);
}

TEST(VectorSprite, CircleEdgeThroughAPixelCentreIsHalfCovered) {
    SpriteImage s = Rasterize(Grid11({{{"type", "circle"}, {"radius", 3}, {"fill", "#ffffff"}}}));
    EXPECT_EQ(At(s, 5, 5)[3], 255);
    // The pixel centre (3, 0) lies exactly on the circle, and the test wants half of 255 there.
    // The exact area under the arc would be about 0.486, or 124, which is outside the tolerance,
    // so a change to exact area coverage fails this line.
    EXPECT_NEAR(At(s, 8, 5)[3], 128, 2);
    EXPECT_NEAR(At(s, 5, 2)[3], 128, 2);
    EXPECT_EQ(At(s, 9, 5)[3], 0);
    // Pixel (8, 2) is centred on (3, 3), the corner of the circle's bounding box and 4.24 from the
    // centre. A square drawn in place of the circle would cover a quarter of it.
    EXPECT_EQ(At(s, 8, 2)[3], 0);
}

// One shape and the area it should cover, worked out from geometry and not from earlier output of
// the rasterizer.
struct AreaCase {
    const char* label;
    json shape;
    double area;  // square world units
};
// Test listings show the case's label rather than its bytes.
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.label; }

class VectorSpriteArea : public ::testing::TestWithParam<AreaCase> {};

// Anti-aliased coverage adds up to the true area of the shape, which fails if edges are
// over- or under-covered, corners are square where they should be round, or a fill rule is wrong.
TEST_P(VectorSpriteArea, CoverageAddsUpToTheShapeArea) {
    const AreaCase& c = GetParam();
    // The image is 100 x 100 pixels and spans -2 to 2. A shape in the table must stay inside that,
    // because whatever is cut off at the image edge would be missing from the sum.
    SpriteImage s = Rasterize({{"size", {4, 4}}, {"pixelsPerUnit", 25}, {"shapes", {c.shape}}});
    EXPECT_NEAR(CoveredArea(s), c.area, c.area * 0.01) << c.label;
}

const double kPi = std::numbers::pi;
// A five-pointed star drawn in one stroke: its centre pentagon is wound twice.
const json kStar = {{0, 1.5}, {0.8817, -1.2135}, {-1.4266, 0.4635}, {1.4266, 0.4635}, {-0.8817, -1.2135}};
// Area of that star's outline (points plus centre) and of the centre pentagon alone.
const double kStarR = 1.5, kStarInnerR = 1.5 * 0.381966;
// The outline splits into ten triangles from the centre, each with sides R and r and 36 degrees
// between them: 10 * R * r * sin(36) / 2, about 2.526.
const double kStarArea = 5 * kStarR * kStarInnerR * std::sin(kPi / 5);
// Five triangles with two sides r and 72 degrees between them, about 0.781. Under the even-odd
// rule this part is a hole, which leaves about 1.745 of the star.
const double kPentagonArea = 2.5 * kStarInnerR * kStarInnerR * std::sin(2 * kPi / 5);

// A corner of radius r loses (1 - pi / 4) * r * r, so four corners of 0.5 take 0.215 from the 3 x
// 2 rect. A radius of 9 on a rect 1 high is limited to 0.5, giving a 2 x 1 middle and two half
// discs. Round caps add one disc of radius 0.25 to the line, and square caps add 0.25 of length at
// both ends: 2.5 * 0.5 = 1.25. An outline of width 0.4 on radius 1 runs from 0.8 to 1.2 when
// centred and from 0.6 to 1 when inside.
INSTANTIATE_TEST_SUITE_P(
    Shapes, VectorSpriteArea,
    ::testing::Values(
        AreaCase{"circle", {{"type", "circle"}, {"radius", 1.3}, {"fill", "#fff"}}, kPi * 1.3 * 1.3},
        AreaCase{"ellipse", {{"type", "ellipse"}, {"radii", {1.6, 0.7}}, {"fill", "#fff"}}, kPi * 1.6 * 0.7},
        AreaCase{"rounded rect",
                 {{"type", "rect"}, {"size", {3, 2}}, {"radius", 0.5}, {"fill", "#fff"}},
                 6 - (4 - kPi) * 0.25},
        AreaCase{"one rounded corner",
                 {{"type", "rect"}, {"size", {3, 2}}, {"radius", {0, 0.8, 0, 0}}, {"fill", "#fff"}},
                 6 - (4 - kPi) * 0.64 / 4},
        AreaCase{"radius larger than the rect makes a stadium",
                 {{"type", "rect"}, {"size", {3, 1}}, {"radius", 9}, {"fill", "#fff"}},
                 2 * 1 + kPi * 0.25},
        AreaCase{"rotated rect",
                 {{"type", "rect"}, {"size", {3, 0.6}}, {"rotation", 30}, {"fill", "#fff"}},
                 1.8},
        AreaCase{"triangle", {{"type", "polygon"}, {"points", {{-1.5, -1}, {1.5, -1}, {0, 1.2}}}, {"fill", "#fff"}}, 3.3},
        AreaCase{"star, non-zero", {{"type", "polygon"}, {"points", kStar}, {"fill", "#fff"}}, kStarArea},
        AreaCase{"star, even-odd",
                 {{"type", "polygon"}, {"points", kStar}, {"fillRule", "evenodd"}, {"fill", "#fff"}},
                 kStarArea - kPentagonArea},
        AreaCase{"line with round caps",
                 {{"type", "line"}, {"points", {{-1, 0}, {1, 0}}}, {"width", 0.5}, {"color", "#fff"}},
                 2 * 0.5 + kPi * 0.0625},
        AreaCase{"line with butt caps",
                 {{"type", "line"}, {"points", {{-1, 0}, {1, 0}}}, {"width", 0.5}, {"cap", "butt"}, {"color", "#fff"}},
                 1.0},
        AreaCase{"line with square caps",
                 {{"type", "line"}, {"points", {{-1, 0}, {1, 0}}}, {"width", 0.5}, {"cap", "square"}, {"color", "#fff"}},
                 1.25},
        AreaCase{"centred outline of a circle",
                 {{"type", "circle"}, {"radius", 1}, {"outline", {{"color", "#000"}, {"width", 0.4}}}},
                 kPi * (1.2 * 1.2 - 0.8 * 0.8)},
        AreaCase{"inside outline of a circle",
                 {{"type", "circle"}, {"radius", 1}, {"outline", {{"color", "#000"}, {"width", 0.4}, {"align", "inside"}}}},
                 kPi * (1.0 - 0.6 * 0.6)},
        AreaCase{"outside outline of a square polygon",
                 {{"type", "polygon"},
                  {"points", {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}},
                  {"outline", {{"color", "#000"}, {"width", 0.2}, {"align", "outside"}}}},
                 // a band 0.2 wide around a 2 x 2 square, with round outer corners
                 4 * 2 * 0.2 + kPi * 0.04}));

TEST(VectorSprite, FillRulesDecideTheCentreOfASelfCrossingStar) {
    json star = json::array();
    // Scaled by 3 the points lie 4.5 from the centre, which still fits the grid, and the centre
    // pentagon grows large enough to contain pixel (5, 5) completely.
    for (const json& p : kStar) star.push_back({p[0].get<double>() * 3, p[1].get<double>() * 3});
    SpriteImage nonzero = Rasterize(Grid11({{{"type", "polygon"}, {"points", star}, {"fill", "#fff"}}}));
    SpriteImage evenodd =
        Rasterize(Grid11({{{"type", "polygon"}, {"points", star}, {"fillRule", "evenodd"}, {"fill", "#fff"}}}));
    // The stroke winds twice around the centre. Two is not zero, so the non-zero rule fills it,
    // but two is even, so the even-odd rule leaves it open.
    EXPECT_EQ(At(nonzero, 5, 5)[3], 255);
    EXPECT_EQ(At(evenodd, 5, 5)[3], 0);
    // The top point of the star is filled the same under both rules.
    EXPECT_GT(At(nonzero, 5, 2)[3], 200);
    EXPECT_EQ(At(nonzero, 5, 2)[3], At(evenodd, 5, 2)[3]);
}

TEST(VectorSprite, LinearGradientRunsFromItsFirstStopToItsLast) {
    // 10 x 1 pixels; the gradient runs from x = -5 to x = 5, so pixel i samples t = (i + 0.5) / 10.
    SpriteImage s = Rasterize({{"size", {10, 1}},
                               {"pixelsPerUnit", 1},
                               {"shapes",
                                {{{"type", "rect"},
                                  {"size", {10, 1}},
                                  {"fill", {{"type", "linear"}, {"direction", "right"}, {"stops", {"#ff0000", "#0000ff"}}}}}}}});
    // Pixel 0 samples t = 0.05: red is 255 * 0.95 = 242 and blue 255 * 0.05 = 13. Pixel 9 mirrors
    // these values.
    EXPECT_NEAR(At(s, 0, 0)[0], 242, 1);
    EXPECT_NEAR(At(s, 0, 0)[2], 13, 1);
    EXPECT_NEAR(At(s, 9, 0)[0], 13, 1);
    EXPECT_NEAR(At(s, 9, 0)[2], 242, 1);
    EXPECT_EQ(At(s, 4, 0)[1], 0);
    for (int x = 1; x < 10; ++x) EXPECT_LT(At(s, x, 0)[0], At(s, x - 1, 0)[0]);

    // Explicit ends with positioned stops: before "from" and after "to" the end colours hold.
    SpriteImage e = Rasterize({{"size", {10, 1}},
                               {"pixelsPerUnit", 1},
                               {"shapes",
                                {{{"type", "rect"},
                                  {"size", {10, 1}},
                                  {"fill",
                                   {{"type", "linear"},
                                    {"from", {-2, 0}},
                                    {"to", {2, 0}},
                                    {"stops", {{0, "#000000"}, {0.5, "#ffffff"}, {1, "#00ff00"}}}}}}}}});
    // Pixel 0 is centred on x = -4.5, well before "from" at -2, and pixel 9 on 4.5, well after
    // "to" at 2.
    EXPECT_EQ(At(e, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(At(e, 9, 0), (Rgba{0, 255, 0, 255}));
    // t = (0.5 + 2) / 4 = 0.625, a quarter of the span from 0.5 to 1, so red has fallen to 255 *
    // 0.75 = 191.
    EXPECT_NEAR(At(e, 5, 0)[0], 191, 2);  // x = 0.5: a quarter of the way from the middle stop on
    // Green is 255 in both the middle and the last stop, so it must not dip between them.
    EXPECT_EQ(At(e, 5, 0)[1], 255);
}

TEST(VectorSprite, DefaultLinearGradientGoesDownTheShapeAndRadialOutFromItsCentre) {
    SpriteImage down = Rasterize(Grid11({{{"type", "rect"},
                                          {"size", {11, 11}},
                                          {"fill", {{"type", "linear"}, {"stops", {"#ffffff", "#000000"}}}}}}));
    // Without a direction the first colour is at the top. Row 0 is sampled half a pixel into 11,
    // at t = 0.045, which gives about 243, and row 10 gives about 12.
    EXPECT_GT(At(down, 5, 0)[0], 240);
    EXPECT_LT(At(down, 5, 10)[0], 15);
    EXPECT_EQ(At(down, 0, 3), At(down, 10, 3));

    SpriteImage radial = Rasterize(Grid11({{{"type", "circle"},
                                            {"radius", 5},
                                            {"fill", {{"type", "radial"}, {"stops", {"#ffff00", "#ff0000"}}}}}}));
    EXPECT_EQ(At(radial, 5, 5), (Rgba{255, 255, 0, 255}));
    // The pixel is 4 units from the centre of a circle of radius 5. At t = 0.8 the green has
    // dropped from 255 to about 51.
    EXPECT_LT(At(radial, 9, 5)[1], 60);
    // (9, 5) and (5, 1) are both 4 units from the centre, one to the right and one above, so the
    // gradient must be equal in both directions.
    EXPECT_EQ(At(radial, 9, 5), At(radial, 5, 1));
}

TEST(VectorSprite, OutlineIsDrawnOverTheFillAlongTheEdge) {
    // The outline is centred on the edge: with radius 4 and width 2 it covers the ring from 3 to 5
    // and hides the outer part of the fill.
    SpriteImage s = Rasterize(Grid11({{{"type", "circle"},
                                       {"radius", 4},
                                       {"fill", "#ffcc00"},
                                       {"outline", {{"color", "#202020"}, {"width", 2}}}}}));
    EXPECT_EQ(At(s, 5, 5), (Rgba{0xff, 0xcc, 0x00, 255}));
    EXPECT_EQ(At(s, 9, 5), (Rgba{0x20, 0x20, 0x20, 255}));  // on the circle
    EXPECT_EQ(At(s, 5, 1), (Rgba{0x20, 0x20, 0x20, 255}));
    EXPECT_NEAR(At(s, 10, 5)[3], 128, 2);  // the band's outer edge, radius 5
    EXPECT_EQ(At(s, 10, 5)[0], 0x20);
    // On the band's inner edge, radius 3, the two colours blend half and half.
    Rgba inner = At(s, 8, 5);
    // The fill reaches under the half-covered inner edge of the outline, so the pixel stays
    // opaque. If the fill stopped where the outline begins, a faint gap would show here.
    EXPECT_EQ(inner[3], 255);
    EXPECT_NEAR(inner[0], (0x20 + 0xff) / 2, 2);
    EXPECT_NEAR(inner[1], (0x20 + 0xcc) / 2, 2);
}

TEST(VectorSprite, OpacityOfAShapeAndOfALayer) {
    // The squares span -3 to 1 and -1 to 3 in x. Column 3, at x = -2, lies in the left one only,
    // and column 5, at x = 0, lies in both.
    json pair = {{{"type", "rect"}, {"center", {-1, 0}}, {"size", {4, 4}}, {"fill", "#ff0000"}, {"opacity", 0.5}},
                 {{"type", "rect"}, {"center", {1, 0}}, {"size", {4, 4}}, {"fill", "#ff0000"}, {"opacity", 0.5}}};
    SpriteImage shapes = Rasterize(Grid11(pair));
    EXPECT_NEAR(At(shapes, 3, 5)[3], 128, 1);
    // Of the background 0.5 * 0.5 = 0.25 shows through, so alpha is 0.75 * 255 = 191.
    EXPECT_NEAR(At(shapes, 5, 5)[3], 191, 1);  // two halves laid over one another
    EXPECT_EQ(At(shapes, 5, 5)[0], 255);     // straight alpha keeps the colour

    json opaquePair = pair;
    // The shapes must be opaque themselves, so that the layer's own opacity is the one fade left
    // to measure.
    for (json& shape : opaquePair) shape.erase("opacity");
    SpriteImage layer = Rasterize({{"size", {11, 11}},
                                   {"pixelsPerUnit", 1},
                                   {"layers", {{{"opacity", 0.5}, {"shapes", opaquePair}}}}});
    // The layer fades as a whole: its shapes do not show through one another.
    EXPECT_NEAR(At(layer, 3, 5)[3], 128, 1);
    // In the overlap the opaque shapes first combine to full alpha and are then halved to 128.
    // Fading shape by shape would give 191, as above.
    EXPECT_NEAR(At(layer, 5, 5)[3], 128, 1);
}

TEST(VectorSprite, LaterShapesAndLayersAreDrawnOnTop) {
    SpriteImage s = Rasterize({{"size", {11, 11}},
                               {"pixelsPerUnit", 1},
                               {"layers",
                                {{{"shapes", {{{"type", "rect"}, {"size", {11, 11}}, {"fill", "#0000ff"}},
                                              {{"type", "circle"}, {"radius", 2}, {"fill", "#00ff00"}}}}},
                                 {{"shapes", {{{"type", "rect"}, {"size", {1, 1}}, {"fill", "#ff0000"}}}}}}}});
    EXPECT_EQ(At(s, 0, 0), (Rgba{0, 0, 255, 255}));
    // One unit from the centre: inside the green circle of radius 2, just outside the red square,
    // which covers exactly pixel (5, 5).
    EXPECT_EQ(At(s, 6, 5), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(At(s, 5, 5), (Rgba{255, 0, 0, 255}));
}

TEST(VectorSprite, ShapeAndLayerTransformsMoveAndTurnTheShape) {
    json bar = {{"type", "rect"}, {"size", {7, 1}}, {"fill", "#fff"}};
    json turned = bar;
    turned["rotation"] = 90;
    SpriteImage t = Rasterize(Grid11({turned}));
    // Pixel (5, 2) is (0, 3), within the 3.5 the turned bar reaches upwards. Pixel (8, 5) is (3,
    // 0), which the bar would cover if it had not been turned.
    EXPECT_EQ(At(t, 5, 2)[3], 255);
    EXPECT_EQ(At(t, 8, 5)[3], 0);

    // The shape turns about its own centre, then moves by its offset.
    json moved = turned;
    moved["center"] = {2, 0};
    moved["offset"] = {0, 2};
    // The bar is centred on (2, 0) + (0, 2) and spans y from -1.5 to 5.5 in column 7. Turning
    // about the origin instead would carry its centre to (0, 2) and put the bar in column 5.
    SpriteImage m = Rasterize(Grid11({moved}));
    EXPECT_EQ(At(m, 7, 0)[3], 255);   // (2, 5)
    EXPECT_EQ(At(m, 7, 9)[3], 0);     // (2, -4): the bar ends at y = -1.5
    EXPECT_EQ(At(m, 7, 6)[3], 255);   // (2, -1)

    // A layer turns about the pivot: the shape at (3, 0) lands at (0, 3).
    json dot = {{"type", "circle"}, {"center", {3, 0}}, {"radius", 0.7}, {"fill", "#fff"}};
    // The turn comes before the offset: (3, 0) goes to (0, 3) and then down to (0, 2). Offset
    // first, it would go to (3, -1) and then turn to (1, 3), which is pixel (6, 2).
    json layer = {{"rotation", 90}, {"offset", {0, -1}}, {"shapes", json::array({dot})}};
    SpriteImage l = Rasterize({{"size", {11, 11}}, {"pixelsPerUnit", 1}, {"layers", json::array({layer})}});
    EXPECT_EQ(At(l, 5, 3)[3], 255);  // (0, 2)
    // The place where the dot would be if the layer's transform were ignored.
    EXPECT_EQ(At(l, 8, 5)[3], 0);
}

TEST(VectorSprite, ShapesReachingPastTheImageAreCutAtItsEdges) {
    // 10 x 10 pixels of 0.00001 units: the far circle lies billions of pixels away.
    SpriteImage s = Rasterize({{"size", {0.0001, 0.0001}},
                               {"pixelsPerUnit", 100000},
                               {"shapes",
                                {{{"type", "circle"}, {"center", {90000, -90000}}, {"radius", 5}, {"fill", "#fff"}},
                                 {{"type", "rect"}, {"center", {0, 0.00005}}, {"size", {90000, 0.0001}}, {"fill", "#ff0000"}},
                                 {{"type", "polygon"},
                                  {"points", {{-0.001, -0.001}, {0.001, -0.001}, {0, 0}}},
                                  {"fill", "#0000ff"}}}}});
    // The circle's centre is 90000 * 100000 = 9 billion pixels out, beyond a 32-bit integer, so
    // positions have to be cut to the image before they become pixel numbers. The size is asserted
    // because the reads below rely on it.
    ASSERT_EQ(s.image.width, 10);
    EXPECT_EQ(At(s, 5, 2), (Rgba{255, 0, 0, 255}));  // upper half: the long bar
    EXPECT_EQ(At(s, 5, 8), (Rgba{0, 0, 255, 255}));  // lower half: the wide triangle's tip
    // The triangle widens by one pixel to either side for each pixel below its tip. Row 8 is 3.5
    // pixels down, so it reaches 3.5 sideways, while column 0 is centred 4.5 away.
    EXPECT_EQ(At(s, 0, 8)[3], 0);                    // beside the tip
}

TEST(VectorSprite, SemiTransparentColoursComeOutAsStraightAlpha) {
    SpriteImage s = Rasterize(Grid11({{{"type", "rect"}, {"size", {11, 11}}, {"fill", "#ff804080"}}}));
    // Blending is premultiplied, so colour has to be divided by alpha again on the way out.
    // Without that, red would read about 0x80 instead of 0xff.
    EXPECT_EQ(At(s, 5, 5), (Rgba{0xff, 0x80, 0x40, 0x80}));
    SpriteImage shortForm = Rasterize(Grid11({{{"type", "rect"}, {"size", {11, 11}}, {"fill", "#f80"}}}));
    // In the short form each digit is doubled, "8" becoming 0x88, and a missing alpha means
    // opaque.
    EXPECT_EQ(At(shortForm, 5, 5), (Rgba{0xff, 0x88, 0x00, 0xff}));
}

// One faulty description and a part of the message it must produce.
struct ErrorCase {
    const char* label;
    json description;
    const char* expected;  // must appear in the error text
};
// GoogleTest finds this overload through the type's own namespace, so it has to stay next to
// ErrorCase.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.label; }

class VectorSpriteErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(VectorSpriteErrors, BadDescriptionsAreRefusedWithAReason) {
    const ErrorCase& c = GetParam();
    std::string error;
    auto sprite = RasterizeSprite(c.description, error);
    EXPECT_FALSE(sprite.has_value()) << c.label;
    // Only a part of the message is compared, but that part is fixed wording: rephrasing an error
    // in the rasterizer means changing the table below as well.
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.label << ": " << error;
}

// The surrounding description is valid, so the shape passed in is the one thing that can be
// refused.
json WithShape(json shape) { return {{"size", {1, 1}}, {"pixelsPerUnit", 10}, {"shapes", {std::move(shape)}}}; }
// A valid shape used as filler, so that a refusal comes from the other part of the description.
const json kDisc = {{"type", "circle"}, {"radius", 0.3}, {"fill", "#fff"}};

// Messages locate the fault: shapes and layers are counted from 0, followed by the name in quotes
// if there is one and the type in brackets, as in "shape 0 'rim' (circle)". The cases with a good
// shape or layer in front check that the count moves on. The absurd size is 50 * 100 = 5000
// pixels, above the 4096 allowed on a side.
INSTANTIATE_TEST_SUITE_P(
    Cases, VectorSpriteErrors,
    ::testing::Values(
        ErrorCase{"not an object", json::array(), "JSON object"},
        ErrorCase{"no size", {{"shapes", {kDisc}}}, "needs 'size'"},
        ErrorCase{"zero size", {{"size", {0, 1}}, {"shapes", {kDisc}}}, "'size' must be above 0"},
        ErrorCase{"size as text", {{"size", {"1", 1}}, {"shapes", {kDisc}}}, "'size' must be a number"},
        ErrorCase{"absurd size",
                  {{"size", {50, 1}}, {"pixelsPerUnit", 100}, {"shapes", {kDisc}}},
                  "5000 x 100 pixels; at most 4096"},
        ErrorCase{"huge number", {{"size", {1e30, 1}}, {"shapes", {kDisc}}}, "out of range"},
        ErrorCase{"no shapes", {{"size", {1, 1}}}, "needs 'shapes' or 'layers'"},
        ErrorCase{"unknown top key", {{"size", {1, 1}}, {"shapes", {kDisc}}, {"pivott", {0, 0}}}, "unknown key 'pivott'"},
        ErrorCase{"unknown shape type",
                  {{"size", {1, 1}}, {"shapes", {kDisc, {{"type", "star"}, {"fill", "#fff"}}}}},
                  "shape 1 (star): unknown shape type \"star\""},
        ErrorCase{"shape without type", WithShape({{"fill", "#fff"}}), "shape 0: needs 'type'"},
        ErrorCase{"named shape with a bad radius",
                  WithShape({{"type", "circle"}, {"name", "rim"}, {"radius", -1}, {"fill", "#fff"}}),
                  "shape 0 'rim' (circle): 'radius' must be above 0"},
        ErrorCase{"boolean as number", WithShape({{"type", "circle"}, {"radius", true}, {"fill", "#fff"}}),
                  "'radius' must be a number"},
        ErrorCase{"misspelt key", WithShape({{"type", "circle"}, {"raduis", 1}, {"fill", "#fff"}}),
                  "unknown key 'raduis'"},
        ErrorCase{"negative corner", WithShape({{"type", "rect"}, {"size", {1, 1}}, {"radius", {0, -1, 0, 0}}, {"fill", "#fff"}}),
                  "'radius' must not be negative"},
        ErrorCase{"three corner radii", WithShape({{"type", "rect"}, {"size", {1, 1}}, {"radius", {0, 1, 0}}, {"fill", "#fff"}}),
                  "four"},
        ErrorCase{"bad colour", WithShape({{"type", "circle"}, {"radius", 1}, {"fill", "#12"}}), "not a colour: \"#12\""},
        ErrorCase{"colour without hash", WithShape({{"type", "circle"}, {"radius", 1}, {"fill", "ff0000"}}), "not a colour"},
        ErrorCase{"draws nothing", WithShape({{"type", "circle"}, {"radius", 1}}), "draws nothing"},
        ErrorCase{"polygon of two points", WithShape({{"type", "polygon"}, {"points", {{0, 0}, {1, 1}}}, {"fill", "#fff"}}),
                  "at least 3 points"},
        ErrorCase{"bad point", WithShape({{"type", "polygon"}, {"points", {{0, 0}, {1, 1}, {1}}}, {"fill", "#fff"}}),
                  "pair of numbers"},
        ErrorCase{"bad fill rule",
                  WithShape({{"type", "polygon"}, {"points", {{0, 0}, {1, 1}, {1, 0}}}, {"fillRule", "odd"}, {"fill", "#fff"}}),
                  "'fillRule'"},
        ErrorCase{"line without width", WithShape({{"type", "line"}, {"points", {{0, 0}, {1, 1}}}, {"color", "#fff"}}),
                  "(line): needs 'width'"},
        ErrorCase{"line with fill", WithShape({{"type", "line"}, {"points", {{0, 0}, {1, 1}}}, {"width", 1}, {"fill", "#fff"}}),
                  "unknown key 'fill'"},
        ErrorCase{"bad cap",
                  WithShape({{"type", "line"}, {"points", {{0, 0}, {1, 1}}}, {"width", 1}, {"color", "#fff"}, {"cap", "flat"}}),
                  "'cap'"},
        ErrorCase{"opacity above 1", WithShape({{"type", "circle"}, {"radius", 1}, {"fill", "#fff"}, {"opacity", 2}}),
                  "'opacity' must be between 0 and 1"},
        ErrorCase{"outline without width",
                  WithShape({{"type", "circle"}, {"radius", 1}, {"outline", {{"color", "#000"}}}}), "needs 'width'"},
        ErrorCase{"unknown gradient",
                  WithShape({{"type", "circle"}, {"radius", 1}, {"fill", {{"type", "conic"}, {"stops", {"#fff"}}}}}),
                  "'fill' gradient: unknown gradient type \"conic\""},
        ErrorCase{"decreasing stops",
                  WithShape({{"type", "circle"},
                             {"radius", 1},
                             {"fill", {{"type", "radial"}, {"stops", {{0.6, "#fff"}, {0.2, "#000"}}}}}}),
                  "must not decrease"},
        ErrorCase{"gradient without stops",
                  WithShape({{"type", "circle"}, {"radius", 1}, {"fill", {{"type", "linear"}}}}), "needs 'stops'"},
        ErrorCase{"both layers and shapes",
                  {{"size", {1, 1}}, {"shapes", {kDisc}}, {"layers", json::array()}}, "not both"},
        ErrorCase{"bad layer opacity",
                  {{"size", {1, 1}}, {"layers", {{{"name", "glow"}, {"opacity", -0.5}, {"shapes", {kDisc}}}}}},
                  "layer 0 'glow': 'opacity' must be between 0 and 1"},
        ErrorCase{"bad shape in a later layer",
                  {{"size", {1, 1}},
                   {"layers", {{{"shapes", {kDisc}}}, {{"shapes", {kDisc, {{"type", "circle"}, {"fill", "#fff"}}}}}}}},
                  "layer 1, shape 1 (circle): needs 'radius'"}));

TEST(VectorSprite, DescriptionsAskingForTooMuchDrawingAreRefusedBeforeDrawing) {
    // The largest image, 4096 x 4096 pixels.
    auto largest = [](json layers) { return json{{"size", {40.96, 40.96}}, {"pixelsPerUnit", 100}, {"layers", std::move(layers)}}; };
    // Slightly larger than the 40.96 units of the image, so it covers the image to its edges.
    const json cover = {{"type", "rect"}, {"size", {41, 41}}, {"fill", "#fff"}};
    // A closed ring of 4096 points with radius 20. It is 40 units across, so its bounds take in
    // nearly the whole image, and each side adds an edge to test.
    json ring = json::array();
    for (int i = 0; i < 4096; ++i) {
        double a = 2 * 3.14159265358979 * i / 4096;
        ring.push_back({20 * std::cos(a), 20 * std::sin(a)});
    }
    const json polygon = {{"type", "polygon"}, {"points", ring}, {"fill", "#fff"}};
    struct Case {
        const char* what;
        json description;
        bool accepted;
    };
    // The first and third descriptions are still empty here and are filled by the loops below,
    // which address them by index: keep the order of the table.
    std::vector<Case> cases = {
        {"a thousand shapes over the whole image", largest({{{"shapes", json::array()}}}), false},
        {"a polygon of 4096 points over the whole image", largest({{{"shapes", {polygon}}}}), false},
        {"300 faded layers", largest(json::array()), false},
        {"one shape over the whole image", largest({{{"shapes", {cover}}}}), true},
    };
    for (int i = 0; i < 1000; ++i) cases[0].description["layers"][0]["shapes"].push_back(cover);
    // The discs are tiny, with a radius of 10 pixels, so it is the fading of 300 layers over a
    // large image that has to count as work, not the shapes in them.
    for (int i = 0; i < 300; ++i)
        cases[2].description["layers"].push_back({{"opacity", 0.5}, {"shapes", {{{"type", "circle"}, {"radius", 0.1}, {"fill", "#fff"}}}}});
    for (const auto& c : cases) {
        std::string error;
        // The refused cases would take very long if they were drawn: a thousand covers of 16.8
        // million pixels are nearly 17 billion pixel visits. The accepted one really is drawn,
        // into an image of 64 MiB.
        auto sprite = RasterizeSprite(c.description, error);
        EXPECT_EQ(sprite.has_value(), c.accepted) << c.what << ": " << error;
        if (!c.accepted) {
            // The limit is taken from the constant, so changing it does not break the text check,
            // but the cases must still fall on the right sides of the new value.
            EXPECT_NE(error.find("pixel edges; at most " + std::to_string(kMaxSpriteDrawingWork)), std::string::npos)
                << c.what << ": " << error;
        }
    }
}

TEST(VectorSprite, CommentKeysAreAllowed) {
    std::string error;
    // Unknown keys are normally refused, as the error table shows. A key starting with an
    // underscore in a shape, and "//" at the top level, must pass.
    json description = WithShape({{"type", "circle"}, {"radius", 0.3}, {"fill", "#fff"}, {"_why", "a test"}});
    description["//"] = "a comment";
    EXPECT_TRUE(RasterizeSprite(description, error).has_value()) << error;
}

TEST(VectorSprite, PlaceholderIsAnOpaqueMagentaSquare) {
    SpriteImage p = MakePlaceholderSprite();
    ASSERT_EQ(p.image.width, 32);
    ASSERT_EQ(p.image.height, 32);
    ASSERT_EQ(p.image.rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(At(p, 0, 0), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(At(p, 31, 31), (Rgba{255, 0, 255, 255}));
    // 32 pixels at 32 per unit: the placeholder is one world unit wide and high.
    EXPECT_FLOAT_EQ(p.pixelsPerUnit, 32);
}

}  // namespace
}  // namespace zb
