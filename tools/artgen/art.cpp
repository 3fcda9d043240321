// SPDX-License-Identifier: GPL-3.0-or-later
#include "art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace qor::art {

namespace {

using P = QPointF;

// Every picture is drawn on a 100 x 100 canvas at four times its final size
// and scaled down, which gives clean anti-aliased edges at 20 or 24 pixels.
QImage render(int size, const std::function<void(QPainter &)> &draw)
{
    // Each picture is drawn at four times the requested size and shrunk afterwards; for size 24
    // the working image is 96 x 96 pixels.
    constexpr int oversample = 4;
    QImage big(size * oversample, size * oversample, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first; whatever the drawing code
    // leaves untouched stays fully transparent in the result.
    big.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it is destroyed, and all drawing has
        // finished, before the image is scaled below.
        QPainter p(&big);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the 100 x 100 design canvas onto the oversampled image: for size 24 the factor is
        // 96 / 100 = 0.96, so canvas point (50, 50) lands on pixel (48, 48).
        p.scale(size * oversample / 100.0, size * oversample / 100.0);
        // draw gets the painter already scaled and antialiased; any transform or clip it adds
        // belongs to this painter only and ends with the block.
        draw(p);
    }
    // Smooth scaling averages each 4 x 4 block into one pixel, then the premultiplied working
    // format is converted to plain ARGB32, the format every caller of render receives.
    return big.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

// Palette.
const QColor kInk(74, 40, 0);
// kOutline edges the mittens and the stick figures' heads, while kInk is the stroke colour of most
// face features.
const QColor kOutline(150, 90, 0);
// kYellow is the default face base and also the lid fill in the Sleepy eyes, where it covers the
// top of the pupils.
const QColor kYellow(255, 204, 40);
const QColor kRed(226, 40, 36);
const QColor kTear(70, 160, 240);
const QColor kBlush(255, 120, 120);
const QColor kWhite(255, 255, 255);
const QColor kDark(40, 40, 40);

// Round caps and joins give open strokes half-circle ends and corners without spikes; the width is
// in canvas units, so it shrinks with the canvas scale.
QPen pen(const QColor &c, double w)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// strokePath outlines the path with the given pen without changing the painter's current pen or
// brush, so callers need not restore anything.
void stroke(QPainter &p, const QPainterPath &path, const QColor &c, double w)
{
    p.strokePath(path, pen(c, w));
}

// The default outline is an invalid QColor, so a call with only path and brush draws no edge; the
// outline is stroked after the fill and centred on the edge, so half its width lies over the fill.
void fill(QPainter &p, const QPainterPath &path, const QBrush &b, const QColor &outline = QColor(), double w = 0)
{
    p.fillPath(path, b);
    // Both a valid colour and a positive width are required; a colour with width 0 still draws no
    // outline.
    if (outline.isValid() && w > 0)
        stroke(p, path, outline, w);
}

// Unlike stroke, this leaves the new pen set on the painter, so a later direct draw call that sets
// no pen of its own will use it.
void line(QPainter &p, P a, P b, const QColor &c, double w)
{
    p.setPen(pen(c, w));
    p.drawLine(a, b);
}

// The first point starts the path and each later point adds a straight segment; the path stays
// open. An empty list draws nothing, and a single point gives a path with no segments.
void polyline(QPainter &p, std::initializer_list<P> pts, const QColor &c, double w)
{
    QPainterPath path;
    bool first = true;
    for (const P &pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    stroke(p, path, c, w);
}

// Same walk as polyline, but the subpath is closed so the last point joins the first; the result
// serves for fills and clip regions.
QPainterPath polygon(std::initializer_list<P> pts)
{
    QPainterPath path;
    bool first = true;
    for (const P &pt : pts) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    // Closing matters for the outline: fill strokes the path, and without the close the edge from
    // the last point back to the first would not be stroked, although fillPath fills it either
    // way.
    path.closeSubpath();
    return path;
}

// addEllipse takes the centre and both radii, so the shape spans c.x() - rx to c.x() + rx and
// c.y() - ry to c.y() + ry.
QPainterPath ellipsePath(P c, double rx, double ry)
{
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    return path;
}

// A brush of Qt::NoBrush with an outline gives a plain ring, as the gift bow, the program icon and
// the tray icon use.
void ellipse(QPainter &p, P c, double rx, double ry, const QBrush &b, const QColor &outline = QColor(), double w = 0)
{
    fill(p, ellipsePath(c, rx, ry), b, outline, w);
}

// Both corner radii are r in canvas units; r equal to half the shorter side gives a capsule, as
// tearStream does with width 7 and radius 3.5.
QPainterPath roundRect(double x, double y, double w, double h, double r)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// Arc of the ellipse around c, angles in degrees counter-clockwise from 3 o'clock.
QPainterPath arc(P c, double rx, double ry, double start, double span)
{
    QPainterPath path;
    // The arc's bounding box is the ellipse's: for c = (50, 60), rx 18 and ry 14 it is the
    // rectangle at (32, 46) of size 36 x 28.
    const QRectF r(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry);
    // arcMoveTo jumps to the start point without a segment, so the path does not begin with a line
    // from the origin or the centre.
    path.arcMoveTo(r, start);
    // Qt's angles run counter-clockwise on screen, so start 200 with span 140 sweeps through 270,
    // the lowest point, which draws the smiles; start 30 with span 120 passes 90, the top, for
    // frowns and brows. When such an open arc is filled, a straight chord closes it.
    path.arcTo(r, start, span);
    return path;
}

QPainterPath heartPath(P c, double s)
{
    // s is the half width; the point is at c.y + s.
    QPainterPath h;
    // The path starts at the heart's point below the centre; both curves end either there or at
    // the notch at c.y - 0.5 s.
    h.moveTo(c.x(), c.y() + s);
    // Left lobe: from the point up to the notch, with control points reaching 1.6 s left and 1.3 s
    // above the centre. For s = 40 at (50, 46) the point is at (50, 86) and the notch at (50, 26).
    h.cubicTo(c.x() - s * 1.6, c.y() - s * 0.1, c.x() - s * 0.8, c.y() - s * 1.3, c.x(), c.y() - s * 0.5);
    // The right lobe mirrors the left about x = c.x and returns to the point, so the shape is
    // symmetric.
    h.cubicTo(c.x() + s * 0.8, c.y() - s * 1.3, c.x() + s * 1.6, c.y() - s * 0.1, c.x(), c.y() + s);
    return h;
}

void heart(QPainter &p, P c, double s, const QColor &colour, const QColor &outline = QColor(150, 0, 20))
{
    // The outline grows with the heart: s = 9 gives 2.08 units and s = 40 gives 5.8.
    fill(p, heartPath(c, s), colour, outline, s * 0.12 + 1);
    // Translucent white highlight above and left of the centre, sized from s so it scales with the
    // heart.
    ellipse(p, P(c.x() - s * 0.45, c.y() - s * 0.45), s * 0.18, s * 0.12, QColor(255, 255, 255, 170));
}

void star(QPainter &p, P c, double r, const QColor &colour)
{
    QPainterPath s;
    // Ten vertices 36 degrees apart, starting at pi / 2, which is straight up.
    for (int i = 0; i < 10; ++i) {
        const double a = M_PI / 2 + i * M_PI / 5;
        // Even vertices are the tips at radius r and odd ones the inner corners at 0.45 r.
        const double rr = (i % 2) ? r * 0.45 : r;
        // The sine is subtracted because canvas y grows downward; vertex 0 therefore lies at (c.x,
        // c.y - r).
        const P pt(c.x() + rr * std::cos(a), c.y() - rr * std::sin(a));
        if (i == 0)
            s.moveTo(pt);
        else
            s.lineTo(pt);
    }
    s.closeSubpath();
    // The outline is the fill colour darkened, 1.5 units wide, so each star is edged in its own
    // hue.
    fill(p, s, colour, colour.darker(160), 1.5);
}

// Letters drawn as strokes in a box at (x, y) of width w and height h.
void letter(QPainter &p, char ch, double x, double y, double w, double h, const QColor &c, double width)
{
    // Only these seven characters are drawn; any other character draws nothing. The stroke width
    // is given apart from the box size.
    switch (ch) {
    case 'Z':
        // Z is a single open stroke: top bar, diagonal back to the bottom left, bottom bar.
        polyline(p, {P(x, y), P(x + w, y), P(x, y + h), P(x + w, y + h)}, c, width);
        break;
    case 'N':
        polyline(p, {P(x, y + h), P(x, y), P(x + w, y + h), P(x + w, y)}, c, width);
        break;
    case 'O':
        // O is drawn with the painter directly, so this pen and an empty brush stay set after the
        // call.
        p.setPen(pen(c, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(x, y, w, h));
        break;
    case 'K':
        line(p, P(x, y), P(x, y + h), c, width);
        // The two diagonals meet at x + width * 0.4, an offset from the stem taken from the stroke
        // width, not from the box width.
        polyline(p, {P(x + w, y), P(x + width * 0.4, y + h * 0.55), P(x + w, y + h)}, c, width);
        break;
    case '?': {
        QPainterPath q;
        // The hook starts a little over a quarter down the left side and curves over the top of
        // the box to the right side.
        q.moveTo(x, y + h * 0.28);
        q.cubicTo(x, y - h * 0.05, x + w, y - h * 0.05, x + w, y + h * 0.28);
        q.cubicTo(x + w, y + h * 0.5, x + w * 0.5, y + h * 0.45, x + w * 0.5, y + h * 0.7);
        stroke(p, q, c, width);
        // The dot's centre lies on the box's bottom edge, so it reaches 0.62 * width below the
        // box.
        ellipse(p, P(x + w * 0.5, y + h), width * 0.62, width * 0.62, c);
        break;
    }
    case '!':
        // The bar fills the top 65 per cent; the dot again sits centred on the bottom edge.
        line(p, P(x + w / 2, y), P(x + w / 2, y + h * 0.65), c, width);
        ellipse(p, P(x + w / 2, y + h), width * 0.6, width * 0.6, c);
        break;
    case 'i':
        // For i the dot sits on the top edge and the stem runs from 35 per cent down to the
        // bottom.
        ellipse(p, P(x + w / 2, y), width * 0.6, width * 0.6, c);
        line(p, P(x + w / 2, y + h * 0.35), P(x + w / 2, y + h), c, width);
        break;
    default:
        break;
    }
}

// ---- faces -----------------------------------------------------------------
// Features are drawn for a face centred at (50, 52) with radius 44; placeFace
// maps that standard face onto any other position and size.

void placeFace(QPainter &p, double cx, double cy, double r)
{
    // Transforms apply to points in reverse order: a point is first shifted so the standard centre
    // (50, 52) is the origin, then scaled by r / 44, then moved to (cx, cy). For placeFace(p, 44,
    // 56, 40) the centre goes to (44, 56) and the rim point (94, 52) to (84, 56).
    p.translate(cx, cy);
    p.scale(r / 44.0, r / 44.0);
    // The change stays on the painter, so callers wrap placeFace, the face and its features in
    // save and restore before drawing extras in plain canvas units.
    p.translate(-50, -52);
}

void face(QPainter &p, const QColor &base = kYellow)
{
    // The gradient centre is up and left of the face centre, so its lightest part reads as a
    // highlight; radius 60 reaches past the far rim.
    QRadialGradient g(P(38, 36), 60);
    g.setColorAt(0, base.lighter(125));
    g.setColorAt(0.7, base);
    g.setColorAt(1, base.darker(115));
    // Radius 44 with a 4-unit outline: the drawn edge reaches out to radius 46.
    ellipse(p, P(50, 52), 44, 44, g, base.darker(190), 4);
}

// Shading on the upper half of the face (fear, spite).
void faceShade(QPainter &p, const QColor &c)
{
    p.save();
    // Clip radius 42 matches the inner edge of the 4-unit outline around radius 44, so the shade
    // stays inside the face.
    p.setClipPath(ellipsePath(P(50, 52), 42, 42));
    // Vertical gradient from the full colour at y 8 to transparent at y 52, the face centre.
    QLinearGradient g(P(0, 8), P(0, 52));
    g.setColorAt(0, c);
    // A transparent copy of the same colour keeps the hue through the fade rather than fading
    // toward transparent black.
    QColor t = c;
    t.setAlpha(0);
    g.setColorAt(1, t);
    // Only the upper half of the canvas is painted; the clip cuts it to the face.
    p.fillRect(QRectF(0, 0, 100, 52), g);
    // restore drops the clip, so features drawn later are not cut to the circle.
    p.restore();
}

// Each kind draws both eyes at the standard positions used by eyes below.
enum class Eyes {
    Dots,
    Happy,  // ^ ^
    Closed, // u u
    Big,    // white with pupils
    Hearts,
    Cross,
    Spiral,
    Squeeze, // > <
    Up,      // pupils rolled up
    Side,    // half lids, looking aside
    Sleepy,  // heavy lids
    Wink,
    Sparkle, // large shiny
    Lines,   // - -
};

// dx moves only the pupils, and only in the Big, Up, Sparkle and Side kinds; the other kinds
// ignore it.
void eyes(QPainter &p, Eyes kind, double dx = 0)
{
    // Eye centres of the standard face, 15 units either side of the middle and 8 units above the
    // face centre.
    const P l(35, 44), r(65, 44);
    switch (kind) {
    case Eyes::Dots:
        ellipse(p, l, 4.5, 6.5, kInk);
        ellipse(p, r, 4.5, 6.5, kInk);
        break;
    case Eyes::Happy:
        stroke(p, arc(l, 8, 7, 20, 140), kInk, 5);
        stroke(p, arc(r, 8, 7, 20, 140), kInk, 5);
        break;
    case Eyes::Closed:
        // Closed eyes are the lower arcs of ellipses moved 4 units up, the reverse curve of the
        // Happy eyes.
        stroke(p, arc(l + P(0, -4), 8, 7, 200, 140), kInk, 5);
        stroke(p, arc(r + P(0, -4), 8, 7, 200, 140), kInk, 5);
        break;
    case Eyes::Big:
    case Eyes::Up:
    case Eyes::Sparkle: {
        // Sparkle eyes are one unit larger in both radii than Big and Up.
        const double rx = kind == Eyes::Sparkle ? 11 : 10;
        const double ry = kind == Eyes::Sparkle ? 13 : 12;
        for (const P &c : {l, r}) {
            ellipse(p, c, rx, ry, kWhite, kInk, 3);
            if (kind == Eyes::Up) {
                // Up: the pupil is moved 6 units toward the top of the white.
                ellipse(p, c + P(dx, -6), 5, 5, kInk);
            } else if (kind == Eyes::Sparkle) {
                // Sparkle: a large pupil filling most of the white, then two white glints offset
                // against it.
                ellipse(p, c + P(dx, 2), 8, 9, kInk);
                ellipse(p, c + P(dx - 3, -2), 3, 3, kWhite);
                ellipse(p, c + P(dx + 3, 5), 1.6, 1.6, kWhite);
            } else {
                ellipse(p, c + P(dx, 1), 3.5, 3.5, kInk);
            }
        }
        break;
    }
    case Eyes::Hearts:
        // Heart eyes sit one unit below the eye centres, 9 units in half width.
        heart(p, l + P(0, 1), 9, kRed);
        heart(p, r + P(0, 1), 9, kRed);
        break;
    case Eyes::Cross:
        for (const P &c : {l, r}) {
            line(p, c + P(-6, -6), c + P(6, 6), kInk, 4.5);
            line(p, c + P(-6, 6), c + P(6, -6), kInk, 4.5);
        }
        break;
    case Eyes::Spiral:
        for (const P &c : {l, r}) {
            QPainterPath s;
            // 41 points; each step turns 0.45 radians and widens the radius by 0.22, so point 40
            // is about 2.9 turns round at radius 9.3.
            for (int i = 0; i <= 40; ++i) {
                const double a = i * 0.45;
                const double rr = 0.5 + i * 0.22;
                // The sine is added here, unlike in star, so with y pointing down the spiral winds
                // clockwise on screen.
                const P pt(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
                if (i == 0)
                    s.moveTo(pt);
                else
                    s.lineTo(pt);
            }
            // Drawn as one open stroke per eye, no fill.
            stroke(p, s, kInk, 2.8);
        }
        break;
    case Eyes::Squeeze:
        // Squeeze: chevrons pointing toward the nose, > on the left and < on the right.
        polyline(p, {l + P(-7, -6), l + P(5, 0), l + P(-7, 6)}, kInk, 4.5);
        polyline(p, {r + P(7, -6), r + P(-5, 0), r + P(7, 6)}, kInk, 4.5);
        break;
    case Eyes::Side:
        for (const P &c : {l, r}) {
            // Side: a flattened white eye, the pupil moved by dx, and a lid line across the top.
            ellipse(p, c, 9, 6, kWhite, kInk, 2.5);
            ellipse(p, c + P(dx, 1), 3.5, 4, kInk);
            line(p, c + P(-10, -3), c + P(10, -3), kInk, 4);
        }
        break;
    case Eyes::Sleepy:
        for (const P &c : {l, r}) {
            // Sleepy: the pupil is drawn first, then a yellow lid covers its upper part and a line
            // marks the lid's edge; swapping the order would show the whole pupil.
            ellipse(p, c + P(0, 2), 6, 5, kInk);
            fill(p, roundRect(c.x() - 9, c.y() - 8, 18, 9, 2), kYellow);
            line(p, c + P(-9, 1), c + P(9, 1), kInk, 4);
        }
        break;
    case Eyes::Wink:
        ellipse(p, l, 4.5, 6.5, kInk);
        // Wink: left eye a plain dot, right eye the same chevron as in Squeeze.
        polyline(p, {r + P(7, -6), r + P(-5, 0), r + P(7, 6)}, kInk, 4.5);
        break;
    case Eyes::Lines:
        line(p, l + P(-8, 0), l + P(8, 0), kInk, 5);
        line(p, r + P(-8, 0), r + P(8, 0), kInk, 5);
        break;
    }
}

// Brow kinds drawn above the standard eye positions.
enum class Brows { Angry, Sad, Raised, One };

// Angry brows slope down toward the middle and Sad ones up toward it; Raised uses top arcs.
void brows(QPainter &p, Brows kind)
{
    switch (kind) {
    case Brows::Angry:
        line(p, P(24, 26), P(43, 34), kInk, 5);
        line(p, P(76, 26), P(57, 34), kInk, 5);
        break;
    case Brows::Sad:
        line(p, P(24, 33), P(42, 26), kInk, 4.5);
        line(p, P(76, 33), P(58, 26), kInk, 4.5);
        break;
    case Brows::Raised:
        stroke(p, arc(P(35, 32), 10, 6, 30, 120), kInk, 4.5);
        stroke(p, arc(P(65, 32), 10, 6, 30, 120), kInk, 4.5);
        break;
    case Brows::One:
        line(p, P(26, 32), P(44, 32), kInk, 4.5);
        // One: a flat left brow and an arched right brow set two units higher than in Raised.
        stroke(p, arc(P(65, 30), 10, 6, 30, 120), kInk, 4.5);
        break;
    }
}

enum class Mouth {
    Smile,
    BigSmile, // open, with tongue
    Grin,     // open D with teeth
    Teeth,    // clenched teeth
    Frown,
    Flat,
    O,
    Wavy,
    Pout,
    Tongue,
    Cry, // wide open, downturned
    Zip,
    Kiss,
    Smirk,
    Small,
    Scream,
};

// Each kind is drawn for the standard face, roughly between y 60 and y 85 around x 50.
void mouth(QPainter &p, Mouth kind)
{
    switch (kind) {
    case Mouth::Smile:
        stroke(p, arc(P(50, 60), 18, 14, 200, 140), kInk, 5);
        break;
    case Mouth::BigSmile: {
        QPainterPath m;
        m.moveTo(30, 62);
        m.lineTo(70, 62);
        // arcTo first adds a line to the arc's start; angle 0 of this box is (70, 62), the current
        // point, so no extra segment appears. A sweep of -180 runs clockwise through the bottom to
        // (30, 62).
        m.arcTo(QRectF(30, 42, 40, 40), 0, -180);
        m.closeSubpath();
        fill(p, m, QColor(150, 30, 20), kInk, 3.5);
        p.save();
        // The tongue ellipse is clipped to the mouth shape so only its top shows inside the
        // opening; restore removes the clip.
        p.setClipPath(m);
        ellipse(p, P(50, 82), 12, 9, QColor(255, 110, 110));
        p.restore();
        break;
    }
    case Mouth::Grin: {
        QPainterPath m;
        m.moveTo(28, 60);
        m.lineTo(72, 60);
        m.arcTo(QRectF(28, 40, 44, 40), 0, -180);
        m.closeSubpath();
        fill(p, m, QColor(150, 30, 20), kInk, 3.5);
        p.save();
        p.setClipPath(m);
        // A white band across the top 8 units of the opening, clipped to the mouth, forms the
        // teeth.
        p.fillRect(QRectF(28, 60, 44, 8), kWhite);
        p.restore();
        break;
    }
    case Mouth::Teeth:
        fill(p, roundRect(29, 60, 42, 16, 5), kWhite, kInk, 3.5);
        line(p, P(30, 68), P(70, 68), kInk, 2);
        // Three vertical lines split the teeth into four columns; with the horizontal line they
        // form a grid.
        for (double x : {40.0, 50.0, 60.0})
            line(p, P(x, 61), P(x, 75), kInk, 2);
        break;
    case Mouth::Frown:
        // The top arc of an ellipse centred low on the face gives the downturned curve.
        stroke(p, arc(P(50, 80), 16, 12, 30, 120), kInk, 5);
        break;
    case Mouth::Flat:
        line(p, P(38, 70), P(62, 70), kInk, 5);
        break;
    case Mouth::O:
        ellipse(p, P(50, 72), 8, 10, QColor(150, 30, 20), kInk, 3.5);
        break;
    case Mouth::Wavy:
        polyline(p, {P(32, 72), P(38, 67), P(44, 72), P(50, 67), P(56, 72), P(62, 67), P(68, 72)}, kInk, 4);
        break;
    case Mouth::Pout: {
        QPainterPath m;
        m.moveTo(34, 74);
        m.cubicTo(40, 64, 48, 64, 54, 70);
        m.cubicTo(58, 74, 62, 74, 66, 70);
        stroke(p, m, kInk, 5);
        break;
    }
    case Mouth::Tongue:
        stroke(p, arc(P(50, 60), 18, 12, 200, 140), kInk, 5);
        fill(p, roundRect(44, 69, 14, 16, 7), QColor(255, 90, 100), kInk, 2.5);
        line(p, P(51, 71), P(51, 80), QColor(200, 50, 60), 2);
        break;
    case Mouth::Cry: {
        QPainterPath m;
        m.moveTo(30, 82);
        // One cubic from corner to corner bulging upward, closed along the bottom, gives an
        // opening shaped like an arch.
        m.cubicTo(32, 56, 68, 56, 70, 82);
        m.closeSubpath();
        fill(p, m, QColor(150, 30, 20), kInk, 3.5);
        break;
    }
    case Mouth::Zip:
        line(p, P(32, 70), P(68, 70), kInk, 4);
        // Stitches at 36, 43, 50, 57 and 64: the bound is inclusive and the whole-number steps add
        // exactly, so there are five.
        for (double x = 36; x <= 64; x += 7)
            line(p, P(x, 65), P(x, 75), kInk, 2.5);
        break;
    case Mouth::Kiss: {
        QPainterPath m;
        m.moveTo(46, 62);
        // Two bulges to the right stacked one above the other form the pursed lips.
        m.cubicTo(58, 62, 58, 70, 49, 70);
        m.cubicTo(58, 70, 58, 78, 46, 78);
        stroke(p, m, kInk, 4.5);
        break;
    }
    case Mouth::Smirk: {
        QPainterPath m;
        m.moveTo(34, 70);
        // One curve rising to the right, so the mouth is lopsided.
        m.cubicTo(46, 74, 58, 72, 68, 62);
        stroke(p, m, kInk, 5);
        break;
    }
    case Mouth::Small:
        stroke(p, arc(P(50, 66), 7, 5, 200, 140), kInk, 4);
        break;
    case Mouth::Scream:
        ellipse(p, P(50, 74), 14, 13, QColor(150, 30, 20), kInk, 3.5);
        // A white strip across the top of the open mouth for the upper teeth.
        fill(p, roundRect(40, 62, 20, 5, 2), kWhite);
        break;
    }
}

// Two cheek ellipses; alpha sets their strength, 150 of 255 by default.
void blush(QPainter &p, int alpha = 150)
{
    QColor c = kBlush;
    c.setAlpha(alpha);
    ellipse(p, P(24, 60), 8, 5, c);
    ellipse(p, P(76, 60), 8, 5, c);
}

void drop(QPainter &p, P top, double s, const QColor &c = kTear)
{
    QPainterPath d;
    d.moveTo(top);
    // The drop hangs from top: its curves bulge 0.9 s to each side and meet at the bottom, 1.9 s
    // below.
    d.cubicTo(top + P(s * 0.9, s * 1.1), top + P(s * 0.8, s * 1.9), top + P(0, s * 1.9));
    d.cubicTo(top + P(-s * 0.8, s * 1.9), top + P(-s * 0.9, s * 1.1), top);
    fill(p, d, c, c.darker(150), 1.5);
    // Small white highlight on the left of the bulge.
    ellipse(p, top + P(-s * 0.25, s * 1.2), s * 0.18, s * 0.28, QColor(255, 255, 255, 200));
}

void tearStream(QPainter &p, P from, double length)
{
    // Width 7 with corner radius 3.5 makes a capsule of the given length hanging from from.
    fill(p, roundRect(from.x() - 3.5, from.y(), 7, length, 3.5), kTear);
}

void angerMark(QPainter &p, P c, double s)
{
    QColor red(230, 30, 30);
    // Four copies turned 90 degrees apart about c.
    for (int q = 0; q < 4; ++q) {
        p.save();
        p.translate(c);
        p.rotate(q * 90);
        // Each arc belongs to a circle centred (s, s) from c, running from its top point at 90
        // degrees to its left point at 180, the quarter that faces c.
        stroke(p, arc(P(s, s), s * 0.8, s * 0.8, 90, 90), red, s * 0.35);
        p.restore();
    }
}

void zzz(QPainter &p)
{
    const QColor c(60, 110, 220);
    // Two Zs in the top right corner, the second smaller and further down and right.
    letter(p, 'Z', 62, 4, 18, 15, c, 5.5);
    letter(p, 'Z', 84, 24, 13, 11, c, 4.5);
}

// A round mitten hand in face colour.
void mitten(QPainter &p, P c, double r, double angle = 0)
{
    p.save();
    p.translate(c);
    p.rotate(angle);
    // Rotated about its own centre c; the body is 2 r wide and 1.8 r tall with corners of 0.7 r.
    fill(p, roundRect(-r, -r * 0.9, 2 * r, 1.8 * r, r * 0.7), kYellow.lighter(105), kOutline, 3);
    for (int i = 1; i <= 2; ++i)
        line(p, P(-r + i * 2 * r / 3, -r * 0.9), P(-r + i * 2 * r / 3, -r * 0.2), kOutline, 2);
    p.restore();
}

// ---- hands -----------------------------------------------------------------

const QColor kSkin(255, 214, 120);
const QColor kSkinLine(170, 100, 20);

void finger(QPainter &p, P base, double length, double width, double angle)
{
    p.save();
    p.translate(base);
    p.rotate(angle);
    // Before rotation the finger reaches length above base and width / 2 below it, so its round
    // lower end covers the joint; angle is in degrees clockwise, 0 pointing straight up.
    fill(p, roundRect(-width / 2, -length, width, length + width / 2, width / 2), kSkin, kSkinLine, 3);
    p.restore();
}

void palm(QPainter &p, double x, double y, double w, double h)
{
    fill(p, roundRect(x, y, w, h, w * 0.3), kSkin, kSkinLine, 3);
}

void sleeve(QPainter &p, double x, double y, double w, double h, const QColor &c)
{
    fill(p, roundRect(x, y, w, h, 3), c, c.darker(160), 3);
}

// Thumb up: the fist with its folded fingers facing right.
void thumbUp(QPainter &p)
{
    // The thumb comes first so the palm covers its base; the three lines are the folded fingers
    // and the sleeve covers the bottom of the palm.
    finger(p, P(40, 50), 38, 18, -8);
    palm(p, 30, 44, 44, 42);
    for (double y : {54.0, 64.0, 74.0})
        line(p, P(56, y), P(74, y), kSkinLine, 2.5);
    sleeve(p, 34, 86, 36, 12, QColor(70, 110, 200));
}

void openHand(QPainter &p)
{
    // Four fingers from left to right fanning from -12 to 14 degrees, then the thumb at -60; the
    // palm is drawn last over all their bases.
    finger(p, P(36, 50), 30, 12, -12);
    finger(p, P(46, 46), 36, 12, -3);
    finger(p, P(57, 46), 34, 12, 5);
    finger(p, P(67, 50), 26, 11, 14);
    finger(p, P(30, 70), 22, 12, -60);
    palm(p, 28, 44, 46, 42);
}

// ---- stick figures ---------------------------------------------------------

struct Pose {
    // All points are in canvas units; each limb runs from the neck or hip through the elbow or
    // knee to the hand or foot.
    P head;
    P neck, hip;
    P lElbow, lHand, rElbow, rHand;
    P lKnee, lFoot, rKnee, rFoot;
};

void figure(QPainter &p, const Pose &f, const QColor &shirt = QColor(70, 110, 200))
{
    // Legs first and the torso over their tops, then arms, hand dots and finally the head so it
    // covers the neck end.
    const double w = 6;
    polyline(p, {f.hip, f.lKnee, f.lFoot}, kDark, w);
    polyline(p, {f.hip, f.rKnee, f.rFoot}, kDark, w);
    // The torso is 4 units thicker than the limbs.
    polyline(p, {f.neck, f.hip}, shirt, w + 4);
    polyline(p, {f.neck, f.lElbow, f.lHand}, shirt, w);
    polyline(p, {f.neck, f.rElbow, f.rHand}, shirt, w);
    ellipse(p, f.lHand, 3.5, 3.5, kSkin, kSkinLine, 1.5);
    ellipse(p, f.rHand, 3.5, 3.5, kSkin, kSkinLine, 1.5);
    ellipse(p, f.head, 13, 13, kYellow, kOutline, 3);
}

void figureEyes(QPainter &p, P head, double dx = 0)
{
    // Two eyes and a small smile placed from the head centre; dx shifts all three sideways to turn
    // the face.
    ellipse(p, head + P(-4.5 + dx, -1), 1.8, 2.5, kInk);
    ellipse(p, head + P(4.5 + dx, -1), 1.8, 2.5, kInk);
    stroke(p, arc(head + P(dx, 3), 4.5, 3, 200, 140), kInk, 2);
}

void yinYang(QPainter &p, P c, double r)
{
    // White disc first; the dark part is built as one path and filled over it.
    ellipse(p, c, r, r, kWhite);
    QPainterPath dark;
    // The dark path starts at the top of the circle and takes the left half of the rim down to the
    // bottom.
    dark.moveTo(c.x(), c.y() - r);
    dark.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), 90, 180);
    // Two half circles of radius r / 2 then lead back up through the centre, bulging to opposite
    // sides, which gives the S-shaped border.
    dark.arcTo(QRectF(c.x() - r / 2, c.y(), r, r), 270, -180);
    dark.arcTo(QRectF(c.x() - r / 2, c.y() - r, r, r), 270, 180);
    dark.closeSubpath();
    fill(p, dark, kDark);
    ellipse(p, c + P(0, -r / 2), r / 7, r / 7, kDark);
    ellipse(p, c + P(0, r / 2), r / 7, r / 7, kWhite);
    // The ring outline is drawn last with no fill, over both halves and the dots.
    ellipse(p, c, r, r, Qt::NoBrush, kDark, 3);
}

void curvedArrow(QPainter &p, P c, double r, double start, double span, const QColor &col)
{
    // The body of the arrow is a circular arc of radius r, 6 units thick.
    stroke(p, arc(c, r, r, start, span), col, 6);
    // End angle in radians; the tip's y is subtracted as in arc because canvas y points down.
    const double end = (start + span) * M_PI / 180;
    const P tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
    // Tangent in the direction of travel.
    const double dir = span > 0 ? 1 : -1;
    // The derivative of (cos, -sin) by angle is (-sin, -cos); multiplying by the sign of span
    // points it along the travel, so a negative span turns the head around.
    const P t(-std::sin(end) * dir, -std::cos(end) * dir);
    // n is t turned a quarter turn, the sideways direction of the head.
    const P n(t.y(), -t.x());
    // Head: a point 10 units ahead of the tip and two corners 8 units to each side and 2 behind.
    // For start 60 and span 110 the end is at 170 degrees, near the left of the circle.
    fill(p, polygon({tip + t * 10, tip + n * 8 - t * 2, tip - n * 8 - t * 2}), col);
}

void mirror(QPainter &p)
{
    // Maps x to 100 - x; this is not undone here, so everything drawn afterwards with the painter
    // is mirrored.
    p.translate(100, 0);
    p.scale(-1, 1);
}

// ---- the emoticons, in table order (index k - 1) ---------------------------

void emoticon(QPainter &p, int index)
{
    // index runs from 0 to 104; any other value draws nothing and leaves a fully transparent
    // image.
    switch (index) {
    case 0: // smile
        face(p);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Smile);
        blush(p, 110);
        break;
    case 1: // pout
        face(p);
        brows(p, Brows::Sad);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Pout);
        break;
    case 2: // lustful
        face(p);
        eyes(p, Eyes::Hearts);
        mouth(p, Mouth::BigSmile);
        drop(p, P(66, 74), 6);
        break;
    case 3: // dazed
        p.save();
        // The face shrinks to radius 40 and moves left and down to make room for the dots, which
        // are drawn after restore in canvas units.
        placeFace(p, 44, 56, 40);
        face(p);
        eyes(p, Eyes::Big);
        ellipse(p, P(50, 72), 5, 3, kInk);
        p.restore();
        for (double x : {76.0, 86.0, 96.0})
            ellipse(p, P(x, 12), 3.5, 3.5, QColor(90, 90, 110));
        break;
    case 4: // pleased with oneself
        face(p);
        brows(p, Brows::Raised);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::Smirk);
        blush(p);
        break;
    case 5: // tears
        face(p);
        brows(p, Brows::Sad);
        eyes(p, Eyes::Lines);
        // Streams start 3 units below the eye centres and fall 34 units.
        tearStream(p, P(35, 47), 34);
        tearStream(p, P(65, 47), 34);
        mouth(p, Mouth::Frown);
        break;
    case 6: // shy
        face(p);
        eyes(p, Eyes::Closed);
        blush(p, 230);
        // Two groups of three short slanted strokes, one group on each cheek.
        for (double x : {20.0, 72.0})
            for (int i = 0; i < 3; ++i)
                line(p, P(x + i * 4, 64), P(x + i * 4 + 3, 57), QColor(220, 60, 60), 2);
        mouth(p, Mouth::Small);
        break;
    case 7: // mouth shut
        face(p);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Zip);
        break;
    case 8: // sleep
        p.save();
        // Face moved down and left so the letters drawn after restore fit above it on the right.
        placeFace(p, 42, 58, 40);
        face(p);
        eyes(p, Eyes::Closed);
        mouth(p, Mouth::Small);
        drop(p, P(80, 60), 5, QColor(180, 220, 255));
        p.restore();
        zzz(p);
        break;
    case 9: // cry loudly
        face(p);
        eyes(p, Eyes::Squeeze);
        mouth(p, Mouth::Cry);
        // Two large drops beside the face, level with the eyes.
        drop(p, P(18, 50), 8);
        drop(p, P(82, 50), 8);
        break;
    case 10: // awkward
        face(p);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Wavy);
        drop(p, P(78, 16), 9);
        for (int i = 0; i < 3; ++i)
            line(p, P(20 + i * 5, 62), P(23 + i * 5, 56), QColor(220, 60, 60), 2);
        break;
    case 11: // furious
        face(p, QColor(250, 100, 60));
        brows(p, Brows::Angry);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Teeth);
        // The anger mark sits in the top right, outside the face's features.
        angerMark(p, P(78, 18), 9);
        break;
    case 12: // naughty
        face(p);
        eyes(p, Eyes::Wink);
        mouth(p, Mouth::Tongue);
        break;
    case 13: // toothy grin
        face(p);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::Teeth);
        break;
    case 14: // surprised
        face(p);
        brows(p, Brows::Raised);
        eyes(p, Eyes::Big);
        mouth(p, Mouth::O);
        break;
    case 15: // sad
        face(p, QColor(245, 200, 70));
        brows(p, Brows::Sad);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Frown);
        break;
    case 16: { // cool
        face(p);
        QPainterPath glasses;
        // Both lenses go into one path so a single fill covers them.
        glasses.addRoundedRect(QRectF(20, 36, 26, 16), 6, 6);
        glasses.addRoundedRect(QRectF(54, 36, 26, 16), 6, 6);
        fill(p, glasses, kDark);
        line(p, P(44, 40), P(56, 40), kDark, 4);
        line(p, P(8, 40), P(20, 40), kDark, 3);
        line(p, P(80, 40), P(92, 40), kDark, 3);
        // Short white streaks on the lenses as reflections.
        line(p, P(25, 40), P(31, 40), QColor(255, 255, 255, 200), 2);
        line(p, P(59, 40), P(65, 40), QColor(255, 255, 255, 200), 2);
        mouth(p, Mouth::Smirk);
        break;
    }
    case 17: // cold sweat
        face(p);
        // Shading comes before the eyes and mouth so the features are drawn over it.
        faceShade(p, QColor(90, 120, 230, 200));
        for (double x : {38.0, 50.0, 62.0})
            line(p, P(x, 14), P(x, 28), QColor(60, 80, 200), 3);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Flat);
        drop(p, P(84, 30), 7);
        break;
    case 18: // going crazy
        face(p, QColor(255, 150, 60));
        for (int i = 0; i < 5; ++i)
            polyline(p, {P(18 + i * 16, 14), P(24 + i * 16, 2), P(30 + i * 16, 14)}, kDark, 4);
        eyes(p, Eyes::Squeeze);
        mouth(p, Mouth::Scream);
        break;
    case 19: // vomit
        face(p, QColor(180, 220, 90));
        eyes(p, Eyes::Cross);
        ellipse(p, P(50, 68), 10, 8, QColor(120, 30, 20), kInk, 3);
        // A trapezoid widening from the mouth to the bottom edge of the canvas.
        fill(p, polygon({P(42, 70), P(58, 70), P(70, 98), P(30, 98)}), QColor(110, 200, 60), QColor(50, 120, 30), 2);
        break;
    case 20: // snicker
        face(p);
        eyes(p, Eyes::Happy);
        blush(p, 180);
        // A mitten covers the mouth area; no mouth is drawn.
        mitten(p, P(50, 72), 14);
        break;
    case 21: // cute
        face(p);
        eyes(p, Eyes::Sparkle);
        polyline(p, {P(40, 68), P(45, 73), P(50, 68), P(55, 73), P(60, 68)}, kInk, 3.5);
        blush(p, 200);
        break;
    case 22: // rolling eyes
        face(p);
        brows(p, Brows::Raised);
        eyes(p, Eyes::Up);
        mouth(p, Mouth::Smirk);
        break;
    case 23: // arrogant
        face(p);
        line(p, P(24, 30), P(42, 34), kInk, 4);
        line(p, P(58, 34), P(76, 30), kInk, 4);
        // Side eyes with the pupils 5 units right, under brows that tilt the other way.
        eyes(p, Eyes::Side, 5);
        ellipse(p, P(50, 58), 4, 2.5, kOutline);
        stroke(p, arc(P(56, 70), 10, 4, 200, 120), kInk, 4.5);
        break;
    case 24: // hungry
        face(p);
        brows(p, Brows::Sad);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Cry);
        drop(p, P(62, 80), 7, QColor(150, 210, 255));
        break;
    case 25: // sleepy
        face(p);
        eyes(p, Eyes::Sleepy);
        mouth(p, Mouth::Small);
        ellipse(p, P(66, 62), 9, 9, QColor(180, 225, 255, 200), QColor(80, 150, 220), 2);
        break;
    case 26: // terrified
        face(p);
        faceShade(p, QColor(120, 60, 200, 220));
        eyes(p, Eyes::Big);
        mouth(p, Mouth::Scream);
        mitten(p, P(14, 74), 11, -20);
        mitten(p, P(86, 74), 11, 20);
        break;
    case 27: // sweating
        face(p);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::Smile);
        drop(p, P(80, 14), 8);
        drop(p, P(18, 24), 6);
        drop(p, P(88, 44), 5);
        break;
    case 28: // silly smile
        face(p);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::BigSmile);
        blush(p, 200);
        break;
    case 29: { // soldier
        face(p);
        QPainterPath helmet;
        helmet.moveTo(4, 40);
        // From (4, 40) the path runs to the arc's left point (6, 40) and sweeps clockwise over the
        // top to (94, 40), then on to (96, 40) and closes, giving a dome above y 40 slightly wider
        // than the face.
        helmet.arcTo(QRectF(6, 4, 88, 72), 180, -180);
        helmet.lineTo(96, 40);
        helmet.closeSubpath();
        fill(p, helmet, QColor(80, 120, 50), QColor(40, 60, 20), 3);
        star(p, P(50, 22), 8, QColor(240, 40, 30));
        eyes(p, Eyes::Dots);
        line(p, P(40, 70), P(60, 70), kInk, 5);
        break;
    }
    case 30: // struggle
        face(p);
        // A red band across the forehead with a knot at the right.
        fill(p, roundRect(6, 24, 88, 12, 3), QColor(230, 30, 30));
        fill(p, polygon({P(86, 28), P(100, 20), P(96, 36)}), QColor(230, 30, 30));
        brows(p, Brows::Angry);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Teeth);
        break;
    case 31: { // curse
        face(p);
        brows(p, Brows::Angry);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::O);
        fill(p, roundRect(56, 2, 42, 24, 10), kWhite, kDark, 2.5);
        // A zigzag inside the white bubble in the top right.
        polyline(p, {P(62, 16), P(67, 8), P(71, 18), P(76, 8), P(81, 18), P(86, 8), P(91, 16)}, kDark, 3);
        break;
    }
    case 32: // question
        p.save();
        placeFace(p, 44, 56, 40);
        face(p);
        brows(p, Brows::One);
        eyes(p, Eyes::Dots);
        mouth(p, Mouth::Flat);
        p.restore();
        // The question mark is drawn after restore, in canvas units beside the face.
        letter(p, '?', 76, 4, 18, 26, QColor(40, 90, 220), 6);
        break;
    case 33: // hush
        face(p);
        eyes(p, Eyes::Side, -4);
        mouth(p, Mouth::Kiss);
        // A finger rising from the bottom edge up over the mouth.
        finger(p, P(58, 94), 34, 11, 0);
        break;
    case 34: // dizzy
        face(p);
        eyes(p, Eyes::Spiral);
        mouth(p, Mouth::Wavy);
        star(p, P(18, 10), 7, QColor(255, 230, 0));
        star(p, P(50, 4), 6, QColor(255, 230, 0));
        star(p, P(82, 10), 7, QColor(255, 230, 0));
        break;
    case 35: // tormented
        face(p, QColor(230, 190, 80));
        eyes(p, Eyes::Squeeze);
        mouth(p, Mouth::Wavy);
        for (double y : {30.0, 50.0, 70.0}) {
            stroke(p, arc(P(4, y), 6, 6, 90, 180), QColor(200, 60, 160), 3);
            stroke(p, arc(P(96, y), 6, 6, 270, 180), QColor(200, 60, 160), 3);
        }
        break;
    case 36: { // down on one's luck
        face(p, QColor(190, 190, 130));
        for (double x : {34.0, 44.0, 56.0, 66.0})
            line(p, P(x, 12), P(x, 30), QColor(70, 70, 90), 3);
        eyes(p, Eyes::Lines);
        mouth(p, Mouth::Frown);
        fill(p, roundRect(14, -2, 72, 14, 7), QColor(110, 110, 130));
        break;
    }
    case 37: { // skull
        // Skull dome with outline, then the jaw box; the outline-free ellipse after them hides the
        // jaw's top edge so the two parts merge.
        ellipse(p, P(50, 44), 38, 38, QColor(245, 245, 235), QColor(90, 90, 90), 3.5);
        fill(p, roundRect(30, 66, 40, 26, 6), QColor(245, 245, 235), QColor(90, 90, 90), 3.5);
        ellipse(p, P(50, 44), 36, 36, QColor(245, 245, 235));
        ellipse(p, P(34, 46), 10, 11, kDark);
        ellipse(p, P(66, 46), 10, 11, kDark);
        fill(p, polygon({P(50, 58), P(44, 68), P(56, 68)}), kDark);
        for (double x : {40.0, 50.0, 60.0})
            line(p, P(x, 78), P(x, 90), kDark, 3);
        break;
    }
    case 38: { // knock
        p.save();
        // The placed face leaves room top right for the hammer; the bump at (48, 4) is drawn in
        // face units before restore.
        placeFace(p, 46, 58, 38);
        face(p);
        eyes(p, Eyes::Cross);
        mouth(p, Mouth::O);
        ellipse(p, P(48, 4), 12, 8, QColor(255, 150, 120), kOutline, 2);
        p.restore();
        p.save();
        // The hammer is drawn in its own rotated frame: handle first, then the head over its top.
        p.translate(72, 24);
        p.rotate(-40);
        fill(p, roundRect(-3, 0, 7, 40, 3), QColor(150, 90, 40), QColor(80, 40, 10), 2);
        fill(p, roundRect(-14, -10, 28, 14, 3), QColor(120, 130, 150), QColor(50, 50, 60), 2.5);
        p.restore();
        star(p, P(30, 10), 6, QColor(255, 230, 0));
        break;
    }
    case 39: // goodbye
        p.save();
        // The face takes the left part of the canvas; the hand is drawn half size, rotated, in the
        // top right.
        placeFace(p, 42, 56, 40);
        face(p);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::BigSmile);
        p.restore();
        p.save();
        p.translate(56, -10);
        p.scale(0.5, 0.5);
        p.rotate(15);
        openHand(p);
        p.restore();
        // A short arc to the right of the hand, from -30 to 30 degrees, as motion.
        stroke(p, arc(P(84, 22), 12, 12, -30, 60), QColor(80, 80, 80), 2.5);
        break;
    case 40: // wipe sweat
        face(p);
        eyes(p, Eyes::Closed);
        mouth(p, Mouth::Smile);
        fill(p, polygon({P(58, 6), P(92, 10), P(88, 34), P(60, 26)}), kWhite, QColor(120, 120, 160), 2.5);
        // The mitten holds the cloth, turned 30 degrees.
        mitten(p, P(84, 28), 10, 30);
        drop(p, P(26, 18), 7);
        break;
    case 41: // pick nose
        face(p);
        eyes(p, Eyes::Side, 3);
        line(p, P(44, 72), P(60, 72), kInk, 4);
        ellipse(p, P(50, 58), 4, 3, kOutline);
        // A finger rising from the bottom edge toward the nose.
        finger(p, P(60, 96), 38, 11, -14);
        break;
    case 42: // applause
        p.save();
        placeFace(p, 50, 44, 38);
        face(p);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::BigSmile);
        p.restore();
        mitten(p, P(36, 82), 13, 30);
        mitten(p, P(64, 82), 13, -30);
        // Three short strokes around (50, 76) at -60, -90 and -120 degrees, between radius 20 and
        // 28, above the hands.
        for (double a : {-60.0, -90.0, -120.0})
            line(p, P(50 + 20 * std::cos(a * M_PI / 180), 76 + 20 * std::sin(a * M_PI / 180)),
                 P(50 + 28 * std::cos(a * M_PI / 180), 76 + 28 * std::sin(a * M_PI / 180)), kRed, 3);
        break;
    case 43: // embarrassed
        face(p, QColor(255, 160, 110));
        for (double y : {54.0, 60.0})
            line(p, P(18, y), P(82, y), QColor(220, 40, 40, 160), 3);
        eyes(p, Eyes::Lines);
        mouth(p, Mouth::Wavy);
        drop(p, P(80, 14), 8);
        break;
    case 44: // evil grin
        face(p);
        line(p, P(24, 30), P(42, 38), kInk, 4.5);
        line(p, P(76, 30), P(58, 38), kInk, 4.5);
        eyes(p, Eyes::Side, 4);
        mouth(p, Mouth::Grin);
        break;
    case 45: // hmph (left)
    case 46: // hmph (right)
        // Case 46 mirrors before drawing anything, so it is case 45 flipped left to right, puffs
        // included.
        if (index == 46)
            mirror(p);
        p.save();
        placeFace(p, 58, 52, 40);
        face(p);
        brows(p, Brows::Angry);
        eyes(p, Eyes::Side, -5);
        mouth(p, Mouth::Pout);
        p.restore();
        // The puffs are drawn after restore, in canvas units, on the left of the face.
        ellipse(p, P(12, 60), 8, 6, QColor(200, 200, 210), QColor(120, 120, 140), 2);
        ellipse(p, P(6, 48), 5, 4, QColor(200, 200, 210), QColor(120, 120, 140), 2);
        ellipse(p, P(6, 72), 5, 4, QColor(200, 200, 210), QColor(120, 120, 140), 2);
        break;
    case 47: // yawn
        face(p);
        eyes(p, Eyes::Closed);
        ellipse(p, P(50, 72), 14, 17, QColor(150, 30, 20), kInk, 3.5);
        drop(p, P(20, 46), 5);
        break;
    case 48: // contempt
        face(p);
        line(p, P(24, 34), P(42, 32), kInk, 4);
        line(p, P(58, 30), P(76, 26), kInk, 4);
        eyes(p, Eyes::Side, -5);
        polyline(p, {P(36, 72), P(52, 72), P(62, 66)}, kInk, 4.5);
        // At 180 degrees the finger points straight down from its base on the bottom edge.
        finger(p, P(82, 96), 26, 10, 180);
        break;
    case 49: // wronged
        face(p);
        brows(p, Brows::Sad);
        eyes(p, Eyes::Sparkle);
        mouth(p, Mouth::Wavy);
        drop(p, P(26, 58), 6);
        break;
    case 50: // about to cry
        face(p);
        brows(p, Brows::Sad);
        eyes(p, Eyes::Big);
        // Flat blue ellipses under the eyes as welling tears.
        ellipse(p, P(35, 54), 8, 3, kTear);
        ellipse(p, P(65, 54), 8, 3, kTear);
        mouth(p, Mouth::Pout);
        break;
    case 51: // sinister
        face(p);
        faceShade(p, QColor(60, 30, 90, 220));
        line(p, P(24, 32), P(42, 40), kInk, 4.5);
        line(p, P(76, 32), P(58, 40), kInk, 4.5);
        eyes(p, Eyes::Side, 4);
        mouth(p, Mouth::Smirk);
        break;
    case 52: // kiss
        face(p);
        eyes(p, Eyes::Closed);
        mouth(p, Mouth::Kiss);
        blush(p, 200);
        heart(p, P(82, 16), 9, QColor(255, 70, 110));
        break;
    case 53: { // scare
        face(p, QColor(150, 220, 120));
        brows(p, Brows::Angry);
        eyes(p, Eyes::Big);
        mouth(p, Mouth::Scream);
        for (double x : {14.0, 86.0}) {
            // Three strokes fanning up from each lower corner, at -8, 0 and 8 units of spread.
            for (int i = -1; i <= 1; ++i)
                line(p, P(x, 90), P(x + i * 8, 72), kDark, 3.5);
        }
        break;
    }
    case 54: // pitiful
        face(p);
        brows(p, Brows::Sad);
        eyes(p, Eyes::Sparkle, 0);
        mouth(p, Mouth::Small);
        mitten(p, P(50, 86), 12);
        break;
    case 55: { // cleaver
        p.save();
        p.translate(50, 50);
        p.rotate(-25);
        // Blade in a frame rotated -25 degrees about the centre, with its edge line, hole and
        // handle drawn in the same frame.
        fill(p, roundRect(-30, -28, 66, 44, 6), QColor(200, 205, 215), QColor(80, 85, 95), 3);
        line(p, P(-28, 14), P(34, 14), QColor(250, 250, 255), 3);
        ellipse(p, P(24, -18), 5, 5, kWhite, QColor(80, 85, 95), 2);
        fill(p, roundRect(-56, -6, 28, 14, 5), QColor(130, 70, 30), QColor(70, 35, 10), 3);
        p.restore();
        break;
    }
    case 56: { // watermelon
        QPainterPath rind;
        rind.moveTo(4, 34);
        // Rind: a circle of radius 46 centred (50, 34); the sweep of 180 from the left point runs
        // counter-clockwise through the bottom to the right, and the close gives a half disc.
        rind.arcTo(QRectF(4, -12, 92, 92), 180, 180);
        rind.closeSubpath();
        fill(p, rind, QColor(40, 150, 50), QColor(20, 90, 30), 3);
        QPainterPath flesh;
        flesh.moveTo(14, 34);
        // Flesh: a half disc of radius 36 with the same centre, inside the rind.
        flesh.arcTo(QRectF(14, -2, 72, 72), 180, 180);
        flesh.closeSubpath();
        fill(p, flesh, QColor(240, 50, 60));
        // A pale line at radius 40 between flesh and rind.
        stroke(p, arc(P(50, 34), 40, 40, 180, 180), QColor(240, 250, 220), 4);
        for (const P &s : {P(34, 46), P(50, 54), P(66, 46), P(42, 62), P(58, 62)})
            ellipse(p, s, 2.5, 4, kDark);
        break;
    }
    case 57: { // beer
        fill(p, roundRect(18, 28, 50, 64, 6), QColor(245, 170, 30), QColor(150, 90, 10), 3);
        // The handle is the right half of an ellipse, from -90 to 90 degrees, stroked thick.
        stroke(p, arc(P(70, 58), 14, 18, -90, 180), QColor(200, 200, 210), 7);
        for (double x : {30.0, 42.0, 54.0})
            line(p, P(x, 40), P(x, 84), QColor(255, 220, 120), 3);
        // Foam: six overlapping white circles across the top of the glass, one more above them.
        for (const P &b : {P(24, 26), P(36, 20), P(50, 22), P(62, 26), P(32, 30), P(56, 30)})
            ellipse(p, b, 9, 8, kWhite);
        ellipse(p, P(44, 14), 10, 8, kWhite);
        break;
    }
    case 58: // basketball
        ellipse(p, P(50, 50), 44, 44, QColor(240, 120, 30), QColor(120, 50, 10), 3.5);
        line(p, P(50, 6), P(50, 94), kDark, 3);
        line(p, P(6, 50), P(94, 50), kDark, 3);
        // Seam curves on circles centred at the ball's left and right rim points, curving into the
        // ball.
        stroke(p, arc(P(6, 50), 28, 36, -70, 140), kDark, 3);
        stroke(p, arc(P(94, 50), 28, 36, 110, 140), kDark, 3);
        break;
    case 59: // table tennis
        p.save();
        // Paddle in a frame rotated -30 degrees: handle first, then the blade over its top.
        p.translate(42, 46);
        p.rotate(-30);
        fill(p, roundRect(-6, 22, 12, 32, 4), QColor(190, 140, 80), QColor(110, 70, 30), 3);
        ellipse(p, P(0, 0), 30, 32, QColor(220, 40, 40), QColor(120, 10, 10), 3);
        p.restore();
        ellipse(p, P(80, 22), 11, 11, kWhite, QColor(120, 120, 120), 3);
        break;
    case 60: // coffee
        // The saucer is drawn first so the cup covers its middle.
        ellipse(p, P(48, 88), 40, 8, QColor(230, 230, 230), QColor(120, 120, 120), 2.5);
        fill(p, roundRect(20, 44, 54, 44, 14), kWhite, QColor(120, 120, 120), 3);
        stroke(p, arc(P(76, 62), 11, 11, -90, 180), QColor(120, 120, 120), 5);
        ellipse(p, P(47, 46), 26, 6, QColor(120, 60, 20), QColor(120, 120, 120), 2);
        // Three wavy lines of steam above the cup.
        for (double x : {36.0, 48.0, 60.0}) {
            QPainterPath s;
            s.moveTo(x, 36);
            s.cubicTo(x - 6, 28, x + 6, 22, x, 12);
            stroke(p, s, QColor(160, 160, 170), 3);
        }
        break;
    case 61: { // rice
        ellipse(p, P(50, 52), 38, 22, kWhite, QColor(160, 160, 160), 2);
        for (const P &g : {P(36, 44), P(48, 38), P(60, 44), P(44, 50), P(56, 52), P(66, 50)})
            ellipse(p, g, 3, 2, QColor(225, 225, 215));
        // The bowl is drawn after the rice, so its straight top edge at y 54 covers the rice's
        // lower half.
        QPainterPath bowl;
        bowl.moveTo(8, 54);
        bowl.lineTo(92, 54);
        bowl.cubicTo(90, 84, 70, 94, 50, 94);
        bowl.cubicTo(30, 94, 10, 84, 8, 54);
        fill(p, bowl, QColor(60, 120, 210), QColor(20, 60, 130), 3);
        // A white arc across the bowl's front as a highlight.
        stroke(p, arc(P(50, 64), 32, 10, 200, 140), kWhite, 3);
        line(p, P(62, 40), P(96, 6), QColor(170, 110, 50), 4);
        line(p, P(68, 42), P(98, 14), QColor(170, 110, 50), 4);
        break;
    }
    case 62: // pig head
        fill(p, polygon({P(14, 14), P(34, 22), P(18, 40)}), QColor(250, 150, 170), QColor(190, 80, 100), 3);
        fill(p, polygon({P(86, 14), P(66, 22), P(82, 40)}), QColor(250, 150, 170), QColor(190, 80, 100), 3);
        ellipse(p, P(50, 54), 42, 38, QColor(255, 180, 195), QColor(190, 80, 100), 3.5);
        ellipse(p, P(34, 44), 4, 5, kDark);
        ellipse(p, P(66, 44), 4, 5, kDark);
        ellipse(p, P(50, 66), 18, 12, QColor(250, 140, 160), QColor(190, 80, 100), 3);
        ellipse(p, P(44, 66), 3, 4, QColor(160, 60, 80));
        ellipse(p, P(56, 66), 3, 4, QColor(160, 60, 80));
        break;
    case 63: // rose
        line(p, P(50, 50), P(46, 98), QColor(40, 140, 40), 5);
        fill(p, polygon({P(48, 72), P(24, 62), P(36, 80)}), QColor(60, 170, 60), QColor(30, 100, 30), 2);
        fill(p, polygon({P(48, 84), P(74, 72), P(62, 90)}), QColor(60, 170, 60), QColor(30, 100, 30), 2);
        ellipse(p, P(50, 30), 24, 24, QColor(220, 20, 50), QColor(120, 0, 20), 3);
        // Two arcs on the flower suggest petals curling in.
        stroke(p, arc(P(50, 30), 14, 12, 30, 260), QColor(140, 0, 30), 3);
        stroke(p, arc(P(52, 28), 6, 5, 200, 260), QColor(140, 0, 30), 3);
        break;
    case 64: { // withered rose
        QPainterPath stem;
        stem.moveTo(40, 98);
        stem.cubicTo(44, 60, 60, 28, 76, 40);
        stroke(p, stem, QColor(120, 110, 50), 5);
        // The drooping flower hangs at the end of the curved stem.
        ellipse(p, P(76, 56), 16, 14, QColor(120, 40, 50), QColor(60, 20, 20), 3);
        stroke(p, arc(P(76, 56), 8, 6, 0, 240), QColor(70, 20, 30), 2.5);
        fill(p, polygon({P(22, 78), P(34, 82), P(26, 90)}), QColor(120, 40, 50));
        fill(p, polygon({P(50, 64), P(30, 56), P(44, 70)}), QColor(140, 130, 60));
        break;
    }
    case 65: { // show love: lips
        QPainterPath upper;
        upper.moveTo(8, 52);
        upper.cubicTo(24, 26, 40, 26, 50, 38);
        upper.cubicTo(60, 26, 76, 26, 92, 52);
        // The upper lip closes with a curve back to its start along the line between the lips.
        upper.cubicTo(70, 50, 30, 50, 8, 52);
        fill(p, upper, QColor(230, 30, 70), QColor(130, 0, 30), 3);
        QPainterPath lower;
        lower.moveTo(8, 54);
        lower.cubicTo(30, 54, 70, 54, 92, 54);
        lower.cubicTo(78, 84, 22, 84, 8, 54);
        fill(p, lower, QColor(240, 50, 90), QColor(130, 0, 30), 3);
        ellipse(p, P(40, 64), 8, 3, QColor(255, 255, 255, 150));
        break;
    }
    case 66: // heart
        heart(p, P(50, 46), 40, QColor(235, 25, 50));
        break;
    case 67: { // broken heart
        p.save();
        // The left clip and the right clip share the zigzag edge from (52, 0) to (50, 100), so
        // each keeps one half of the same heart.
        p.setClipPath(polygon({P(0, 0), P(52, 0), P(44, 30), P(56, 50), P(44, 70), P(50, 100), P(0, 100)}));
        p.translate(-4, 2);
        heart(p, P(50, 46), 40, QColor(190, 20, 40));
        p.restore();
        p.save();
        p.setClipPath(polygon({P(100, 0), P(52, 0), P(44, 30), P(56, 50), P(44, 70), P(50, 100), P(100, 100)}));
        // Each half is moved differently, the right one also turned 4 degrees, which opens the
        // crack between them.
        p.translate(6, 6);
        p.rotate(4);
        heart(p, P(50, 46), 40, QColor(190, 20, 40));
        p.restore();
        // A white line along the crack, drawn over both halves.
        polyline(p, {P(54, 8), P(46, 32), P(58, 52), P(46, 72), P(52, 96)}, kWhite, 5);
        break;
    }
    case 68: // cake
        fill(p, roundRect(10, 58, 80, 34, 6), QColor(250, 220, 170), QColor(150, 100, 50), 3);
        fill(p, roundRect(20, 36, 60, 26, 6), QColor(255, 190, 210), QColor(180, 90, 120), 3);
        // Icing: the bottom half of a flat ellipse at the top of the lower tier.
        stroke(p, arc(P(50, 58), 40, 6, 180, 180), kWhite, 4);
        for (double x : {30.0, 50.0, 70.0}) {
            // Three candles, each with a flame drawn above it.
            fill(p, roundRect(x - 3, 16, 6, 20, 2), QColor(90, 160, 240));
            ellipse(p, P(x, 10), 4, 6, QColor(255, 170, 0));
        }
        ellipse(p, P(30, 74), 5, 5, kRed);
        ellipse(p, P(70, 74), 5, 5, kRed);
        break;
    case 69: // lightning
        // One closed polygon forms the bolt.
        fill(p, polygon({P(58, 2), P(20, 56), P(46, 56), P(34, 98), P(82, 38), P(54, 38), P(70, 2)}),
             QColor(255, 220, 0), QColor(200, 120, 0), 3.5);
        break;
    case 70: // bomb
        // Bomb body, highlight, then the cap, fuse and spark.
        ellipse(p, P(44, 60), 34, 34, QColor(50, 50, 60), kDark, 3);
        ellipse(p, P(32, 48), 8, 6, QColor(160, 160, 180));
        fill(p, roundRect(58, 24, 14, 12, 3), QColor(90, 90, 100));
        {
            QPainterPath fuse;
            fuse.moveTo(66, 24);
            fuse.cubicTo(70, 10, 80, 16, 84, 8);
            stroke(p, fuse, QColor(160, 120, 60), 3.5);
        }
        star(p, P(86, 8), 9, QColor(255, 150, 0));
        break;
    case 71: // knife
        p.save();
        p.translate(50, 50);
        p.rotate(45);
        fill(p, polygon({P(-6, -46), P(6, -30), P(6, 14), P(-6, 14)}), QColor(215, 220, 230), QColor(90, 95, 105), 3);
        fill(p, roundRect(-16, 14, 32, 7, 3), QColor(200, 160, 40), QColor(120, 90, 10), 2);
        fill(p, roundRect(-5, 21, 10, 26, 3), QColor(110, 60, 30), QColor(60, 30, 10), 2);
        p.restore();
        break;
    case 72: { // football
        ellipse(p, P(50, 50), 44, 44, kWhite, kDark, 3.5);
        // Fills a regular pentagon of radius r; its first vertex lies at angle rot, and y is
        // added, so rot = -pi / 2 puts that vertex straight up.
        auto pentagon = [&](P c, double r, double rot) {
            QPainterPath s;
            for (int i = 0; i < 5; ++i) {
                const double a = rot + i * 2 * M_PI / 5;
                const P pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
                if (i == 0)
                    s.moveTo(pt);
                else
                    s.lineTo(pt);
            }
            s.closeSubpath();
            fill(p, s, kDark);
        };
        pentagon(P(50, 50), 14, -M_PI / 2);
        p.save();
        // Clip radius 43 keeps the edge patches inside the ball's outline at radius 44.
        p.setClipPath(ellipsePath(P(50, 50), 43, 43));
        for (int i = 0; i < 5; ++i) {
            const double a = -M_PI / 2 + i * 2 * M_PI / 5;
            // Five patches at radius 40 in the directions of the central pentagon's corners, each
            // joined to it by a line from radius 14 to 30.
            const P c(50 + 40 * std::cos(a), 50 + 40 * std::sin(a));
            pentagon(c, 12, a + M_PI / 5 * 0);
            line(p, P(50 + 14 * std::cos(a), 50 + 14 * std::sin(a)), P(50 + 30 * std::cos(a), 50 + 30 * std::sin(a)),
                 kDark, 2.5);
        }
        p.restore();
        break;
    }
    case 73: { // ladybird
        // The six legs come first so the shell covers their inner ends.
        for (int i = -1; i <= 1; ++i) {
            line(p, P(50, 56), P(14, 56 + i * 22), kDark, 3.5);
            line(p, P(50, 56), P(86, 56 + i * 22), kDark, 3.5);
        }
        // The head is drawn before the shell so the shell overlaps its lower part.
        ellipse(p, P(50, 20), 16, 13, kDark);
        ellipse(p, P(50, 58), 36, 36, QColor(230, 30, 30), kDark, 3.5);
        line(p, P(50, 24), P(50, 94), kDark, 3);
        for (const P &s : {P(34, 44), P(66, 44), P(30, 66), P(70, 66), P(40, 82), P(60, 82)})
            ellipse(p, s, 6, 6, kDark);
        ellipse(p, P(44, 16), 3, 3, kWhite);
        ellipse(p, P(56, 16), 3, 3, kWhite);
        break;
    }
    case 74: { // poop
        const QColor brown(140, 85, 40), edge(80, 45, 15);
        ellipse(p, P(50, 80), 42, 16, brown, edge, 3);
        ellipse(p, P(50, 58), 32, 14, brown, edge, 3);
        ellipse(p, P(50, 38), 22, 12, brown, edge, 3);
        // The tip polygon is outlined like the tiers.
        fill(p, polygon({P(40, 30), P(58, 8), P(60, 30)}), brown, edge, 3);
        // An outline-free ellipse over the top tier hides the join between it and the tip.
        ellipse(p, P(50, 38), 20, 10, brown);
        ellipse(p, P(38, 54), 6, 3, QColor(200, 150, 100));
        break;
    }
    case 75: { // moon
        // A crescent: the disc minus an offset disc to the upper right.
        QPainterPath moon = ellipsePath(P(46, 52), 40, 40).subtracted(ellipsePath(P(68, 40), 34, 34));
        fill(p, moon, QColor(255, 225, 80), QColor(200, 150, 0), 3);
        star(p, P(80, 74), 8, QColor(255, 240, 120));
        break;
    }
    case 76: // sun
        // Twelve rays 30 degrees apart in a frame rotated about the centre; the disc drawn
        // afterwards covers their bases.
        for (int i = 0; i < 12; ++i) {
            p.save();
            p.translate(50, 50);
            p.rotate(i * 30);
            fill(p, polygon({P(-7, -32), P(7, -32), P(0, -48)}), QColor(255, 150, 0));
            p.restore();
        }
        ellipse(p, P(50, 50), 30, 30, QColor(255, 200, 0), QColor(230, 110, 0), 3.5);
        ellipse(p, P(40, 46), 3, 4, kInk);
        ellipse(p, P(60, 46), 3, 4, kInk);
        stroke(p, arc(P(50, 54), 10, 8, 200, 140), kInk, 3);
        break;
    case 77: // gift
        fill(p, roundRect(12, 44, 76, 50, 4), QColor(230, 40, 60), QColor(130, 10, 30), 3);
        fill(p, roundRect(8, 32, 84, 16, 4), QColor(240, 60, 80), QColor(130, 10, 30), 3);
        // The ribbon band is a plain fill over both the box and its lid.
        p.fillRect(QRectF(44, 32, 12, 62), QColor(255, 210, 40));
        // Bow loops as rings: no brush, only a thick outline.
        ellipse(p, P(36, 24), 14, 9, Qt::NoBrush, QColor(255, 190, 20), 6);
        ellipse(p, P(64, 24), 14, 9, Qt::NoBrush, QColor(255, 190, 20), 6);
        ellipse(p, P(50, 30), 6, 6, QColor(255, 190, 20));
        break;
    case 78: // hug
        face(p);
        eyes(p, Eyes::Happy);
        mouth(p, Mouth::Smile);
        heart(p, P(50, 86), 14, QColor(240, 40, 80));
        mitten(p, P(30, 90), 11, 30);
        mitten(p, P(70, 90), 11, -30);
        break;
    case 79: // thumb up
        thumbUp(p);
        break;
    case 80: // thumb down
        // Maps y to 100 - y, so thumb down is thumb up turned upside down.
        p.translate(0, 100);
        p.scale(1, -1);
        thumbUp(p);
        break;
    case 81: // handshake
        sleeve(p, 0, 46, 26, 28, QColor(60, 100, 200));
        sleeve(p, 74, 32, 26, 28, QColor(200, 60, 60));
        palm(p, 22, 42, 40, 32);
        palm(p, 40, 30, 40, 34);
        // Three finger lines across the joined palms.
        for (double x : {46.0, 54.0, 62.0})
            line(p, P(x, 64), P(x - 4, 72), kSkinLine, 2.5);
        // The thumb turned 60 degrees lies over the grip.
        finger(p, P(40, 44), 16, 10, 60);
        break;
    case 82: // victory
        finger(p, P(42, 52), 42, 13, -12);
        finger(p, P(58, 52), 42, 13, 12);
        palm(p, 28, 48, 46, 42);
        finger(p, P(34, 72), 18, 12, 60);
        line(p, P(56, 64), P(72, 64), kSkinLine, 2.5);
        line(p, P(56, 74), P(72, 74), kSkinLine, 2.5);
        break;
    case 83: // fist in palm
        sleeve(p, 2, 70, 28, 24, QColor(200, 60, 60));
        sleeve(p, 70, 70, 28, 24, QColor(200, 60, 60));
        palm(p, 54, 18, 26, 58);
        for (double y : {30.0, 42.0, 54.0})
            line(p, P(56, y), P(78, y), kSkinLine, 2);
        palm(p, 18, 32, 42, 42);
        for (double x : {30.0, 40.0, 50.0})
            line(p, P(x, 34), P(x, 50), kSkinLine, 2.5);
        break;
    case 84: // beckon
        palm(p, 18, 50, 50, 34);
        finger(p, P(30, 56), 16, 12, -70);
        // The curled finger is the same arc stroked twice, wide in the outline colour and then
        // narrower in skin colour, which leaves an outlined tube.
        stroke(p, arc(P(78, 50), 14, 14, -90, 250), kSkinLine, 13);
        stroke(p, arc(P(78, 50), 14, 14, -90, 250), kSkin, 8);
        line(p, P(30, 84), P(66, 84), kSkinLine, 2.5);
        sleeve(p, 0, 54, 18, 30, QColor(70, 110, 200));
        break;
    case 85: // fist
        palm(p, 20, 30, 60, 56);
        for (double x : {35.0, 50.0, 65.0})
            line(p, P(x, 32), P(x, 58), kSkinLine, 3);
        fill(p, roundRect(18, 56, 46, 16, 8), kSkin, kSkinLine, 3);
        sleeve(p, 26, 86, 48, 12, QColor(200, 60, 60));
        break;
    case 86: // little finger
        finger(p, P(70, 50), 32, 11, 6);
        palm(p, 26, 44, 50, 42);
        for (double x : {38.0, 50.0, 62.0})
            line(p, P(x, 46), P(x, 62), kSkinLine, 2.5);
        fill(p, roundRect(24, 62, 36, 13, 6), kSkin, kSkinLine, 3);
        sleeve(p, 30, 86, 42, 12, QColor(70, 110, 200));
        break;
    case 87: // love you (thumb, index, little finger)
        finger(p, P(38, 48), 42, 12, -6);
        finger(p, P(70, 50), 32, 11, 10);
        finger(p, P(30, 70), 26, 12, -70);
        palm(p, 30, 44, 46, 44);
        line(p, P(48, 48), P(48, 62), kSkinLine, 2.5);
        line(p, P(59, 48), P(59, 62), kSkinLine, 2.5);
        // A small heart in the top right corner.
        heart(p, P(84, 14), 10, QColor(240, 40, 80));
        break;
    case 88: // NO
        fill(p, roundRect(2, 18, 96, 64, 16), QColor(220, 30, 30), QColor(120, 0, 0), 3);
        // White stroke letters drawn inside the sign.
        letter(p, 'N', 14, 32, 28, 36, kWhite, 9);
        letter(p, 'O', 54, 32, 32, 36, kWhite, 9);
        break;
    case 89: // OK
        fill(p, roundRect(2, 18, 96, 64, 16), QColor(40, 170, 60), QColor(0, 90, 20), 3);
        letter(p, 'O', 12, 32, 32, 36, kWhite, 9);
        letter(p, 'K', 58, 32, 28, 36, kWhite, 9);
        break;
    case 90: { // love
        heart(p, P(36, 44), 28, QColor(255, 110, 150));
        heart(p, P(64, 56), 28, QColor(230, 20, 60));
        // One line through both hearts as the arrow's shaft, with its head at the top right.
        line(p, P(6, 88), P(92, 12), QColor(170, 110, 40), 4);
        fill(p, polygon({P(92, 12), P(78, 14), P(90, 26)}), QColor(120, 120, 130));
        break;
    }
    case 91: // blow a kiss
        p.save();
        placeFace(p, 42, 56, 40);
        face(p);
        eyes(p, Eyes::Wink);
        mouth(p, Mouth::Kiss);
        mitten(p, P(74, 74), 10, -20);
        p.restore();
        heart(p, P(84, 20), 10, QColor(255, 60, 100));
        heart(p, P(70, 6), 6, QColor(255, 120, 150));
        break;
    case 92: // shiver
        face(p, QColor(170, 210, 255));
        brows(p, Brows::Sad);
        eyes(p, Eyes::Dots);
        polyline(p, {P(32, 70), P(38, 64), P(44, 72), P(50, 64), P(56, 72), P(62, 64), P(68, 70)}, kInk, 3.5);
        for (double y : {36.0, 52.0, 68.0}) {
            polyline(p, {P(4, y - 6), P(0, y), P(4, y + 6)}, QColor(60, 100, 200), 3);
            polyline(p, {P(96, y - 6), P(100, y), P(96, y + 6)}, QColor(60, 100, 200), 3);
        }
        break;
    case 93: { // jump
        // Pose fields in order: head, neck, hip, left elbow, left hand, right elbow, right hand,
        // left knee, left foot, right knee, right foot.
        const Pose f{P(50, 18), P(50, 32), P(50, 60), P(36, 22), P(30, 10), P(64, 22),
                     P(70, 10), P(38, 66), P(32, 78), P(62, 66), P(68, 78)};
        figure(p, f);
        figureEyes(p, f.head);
        // Motion lines below the feet.
        for (double x : {36.0, 50.0, 64.0})
            line(p, P(x, 88), P(x, 98), QColor(150, 150, 150), 3);
        break;
    }
    case 94: // fuming
        p.save();
        placeFace(p, 50, 58, 40);
        face(p, QColor(240, 60, 40));
        brows(p, Brows::Angry);
        eyes(p, Eyes::Squeeze);
        mouth(p, Mouth::Teeth);
        p.restore();
        for (double x : {28.0, 50.0, 72.0}) {
            QPainterPath flame;
            flame.moveTo(x, 2);
            flame.cubicTo(x + 10, 10, x + 8, 18, x, 22);
            flame.cubicTo(x - 8, 18, x - 10, 10, x, 2);
            fill(p, flame, QColor(255, 150, 0), QColor(230, 60, 0), 2);
        }
        break;
    case 95: { // spin
        // The arrow circles the figure and is drawn first, so the figure lies in front of it.
        curvedArrow(p, P(50, 54), 42, 200, 300, QColor(60, 150, 230));
        const Pose f{P(50, 28), P(50, 42), P(50, 66), P(36, 46), P(24, 40), P(64, 46),
                     P(76, 40), P(46, 78), P(50, 90), P(60, 72), P(68, 68)};
        figure(p, f, QColor(230, 80, 60));
        figureEyes(p, f.head, 3);
        break;
    }
    case 96: { // kowtow
        const Pose f{P(24, 70), P(36, 60), P(64, 56), P(28, 74), P(16, 84), P(36, 74),
                     P(24, 86), P(72, 74), P(88, 82), P(70, 76), P(88, 86)};
        figure(p, f, QColor(150, 80, 200));
        // A single eye, shifted toward the ground, as the head faces down.
        ellipse(p, f.head + P(-3, 3), 1.8, 2.5, kInk);
        line(p, P(4, 90), P(96, 90), QColor(150, 150, 150), 3);
        break;
    }
    case 97: { // look back
        const Pose f{P(56, 18), P(52, 32), P(50, 60), P(40, 42), P(38, 56), P(62, 42),
                     P(70, 52), P(40, 74), P(34, 90), P(60, 74), P(66, 90)};
        figure(p, f, QColor(40, 160, 120));
        // One eye and a small mouth moved right, as the head is turned.
        ellipse(p, f.head + P(5, -1), 1.8, 2.5, kInk);
        stroke(p, arc(f.head + P(6, 3), 3, 2, 200, 140), kInk, 2);
        // An arrow above and to the left of the head.
        curvedArrow(p, P(26, 20), 14, 30, 180, QColor(230, 120, 30));
        break;
    }
    case 98: { // skipping rope
        // The rope is the top half of an ellipse, from 0 to 180 degrees; its ends at (90, 52) and
        // (10, 52) lie near the hands.
        stroke(p, arc(P(50, 52), 40, 44, 0, 180), QColor(230, 60, 120), 3.5);
        const Pose f{P(50, 30), P(50, 44), P(50, 66), P(38, 52), P(12, 54), P(62, 52),
                     P(88, 54), P(42, 76), P(44, 86), P(58, 76), P(56, 86)};
        figure(p, f);
        figureEyes(p, f.head);
        line(p, P(30, 96), P(70, 96), QColor(150, 150, 150), 3);
        break;
    }
    case 99: // wave a hand
        p.save();
        p.translate(50, 50);
        // Rotates by -15 degrees about (50, 50) and moves the hand 2 units up before drawing it.
        p.rotate(-15);
        p.translate(-50, -48);
        openHand(p);
        p.restore();
        // Two pairs of motion arcs around the hand, one pair on each side.
        for (double r : {40.0, 48.0})
            stroke(p, arc(P(52, 52), r, r, 120, 50), QColor(120, 120, 140), 3);
        for (double r : {40.0, 48.0})
            stroke(p, arc(P(52, 52), r, r, 10, 50), QColor(120, 120, 140), 3);
        break;
    case 100: // excited
        p.save();
        // The face moves down a little to make room for the mittens and star drawn above it
        // afterwards.
        placeFace(p, 50, 58, 38);
        face(p, QColor(255, 180, 60));
        eyes(p, Eyes::Squeeze);
        mouth(p, Mouth::BigSmile);
        blush(p, 200);
        p.restore();
        mitten(p, P(12, 20), 11, -20);
        mitten(p, P(88, 20), 11, 20);
        star(p, P(50, 8), 7, QColor(255, 220, 0));
        break;
    case 101: { // street dance
        const Pose f{P(30, 76), P(38, 62), P(54, 40), P(24, 62), P(16, 84), P(50, 72),
                     P(58, 92), P(60, 22), P(78, 10), P(72, 40), P(92, 30)};
        figure(p, f, QColor(240, 140, 20));
        figureEyes(p, f.head);
        polyline(p, {P(84, 54), P(92, 60), P(84, 66)}, QColor(120, 120, 140), 3);
        break;
    }
    case 102: // offer a kiss
        p.save();
        placeFace(p, 50, 46, 40);
        face(p);
        eyes(p, Eyes::Closed);
        mouth(p, Mouth::Kiss);
        blush(p, 220);
        p.restore();
        heart(p, P(22, 86), 10, QColor(255, 60, 100));
        heart(p, P(50, 90), 8, QColor(255, 120, 150));
        heart(p, P(78, 86), 10, QColor(255, 60, 100));
        break;
    case 103: // taiji, turning left
    case 104: // taiji, turning right
        // Case 104 mirrors first, so its arrows turn the other way.
        if (index == 104)
            mirror(p);
        yinYang(p, P(50, 52), 32);
        // Two arrows half a turn apart round the symbol, each spanning 110 degrees.
        curvedArrow(p, P(50, 52), 44, 60, 110, QColor(220, 60, 40));
        curvedArrow(p, P(50, 52), 44, 240, 110, QColor(220, 60, 40));
        break;
    default:
        break;
    }
}

// ---- heads -----------------------------------------------------------------

const QColor kBackgrounds[] = {
    QColor(170, 210, 245), QColor(250, 200, 200), QColor(200, 235, 190), QColor(250, 230, 170),
    QColor(215, 200, 245), QColor(180, 230, 230), QColor(250, 210, 170), QColor(220, 220, 220),
    QColor(245, 190, 225), QColor(190, 215, 170), QColor(160, 190, 230), QColor(240, 220, 200),
};
// Five skins here, seven hair colours and ten shirts; head picks from these and the twelve
// backgrounds with remainders by exactly these counts, so adding an entry means changing the
// matching modulus.
const QColor kSkins[] = {QColor(252, 224, 200), QColor(245, 203, 167), QColor(224, 172, 128), QColor(198, 138, 94),
                         QColor(141, 90, 59)};
const QColor kHairs[] = {QColor(43, 34, 32),   QColor(78, 48, 34),    QColor(123, 74, 42), QColor(160, 70, 42),
                         QColor(226, 181, 82), QColor(168, 168, 168), QColor(47, 61, 107)};
const QColor kShirts[] = {QColor(50, 100, 190),  QColor(200, 60, 60), QColor(60, 150, 90),   QColor(240, 160, 40),
                          QColor(120, 80, 170),  QColor(40, 40, 50),  QColor(230, 230, 235), QColor(0, 150, 160),
                          QColor(220, 100, 150), QColor(140, 110, 80)};

// Unscoped, so the styles compare directly with an int; HairCount must stay last, since it is the
// number of styles and serves as the modulus.
enum Hair {
    Crop,
    SidePart,
    Spiky,
    LongStraight,
    Bob,
    Ponytail,
    Bun,
    Afro,
    Bald,
    Cap,
    Beanie,
    Wavy,
    Pigtails,
    Quiff,
    HairCount
};

// Six styles count here: they get cheek blush and never a beard.
bool feminine(int style)
{
    return style == LongStraight || style == Bob || style == Ponytail || style == Bun || style == Wavy ||
           style == Pigtails;
}

// Only xor, shifts and wrapping 32-bit multiplies, so the same input gives the same output every
// time, while nearby inputs give very different bits.
quint32 mix(quint32 x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

void head(QPainter &p, int number)
{
    // Style and background together are unique for every number below 84.
    const int style = number % HairCount;
    // number must not be negative, since the remainders index the arrays directly. Style repeats
    // every 14 numbers and background every 12, so the pair repeats only after 84.
    const QColor bg = kBackgrounds[number % 12];
    // h drives the other traits; each reads a different shift of it, so one number draws the same
    // head every time.
    const quint32 h = mix(quint32(number) + 1234);
    const QColor skin = kSkins[h % 5];
    const QColor hair = kHairs[(h >> 4) % 7];
    const QColor shirt = kShirts[(h >> 8) % 10];
    // Glasses when the field is 0 mod 5, a beard when 0 mod 4 and the style is not in feminine, an
    // open smile when 0 mod 3.
    const bool glasses = (h >> 12) % 5 == 0;
    const bool beard = !feminine(style) && (h >> 15) % 4 == 0;
    const bool smileOpen = (h >> 18) % 3 == 0;
    const QColor hairEdge = hair.darker(140);
    const QColor skinEdge = skin.darker(135);

    // A rounded square frame filled with a gradient, lighter at the top and darker at the bottom.
    const QPainterPath frame = roundRect(0, 0, 100, 100, 16);
    QLinearGradient g(P(0, 0), P(0, 100));
    g.setColorAt(0, bg.lighter(112));
    g.setColorAt(1, bg.darker(108));
    p.fillPath(frame, g);
    // The clip holds for all drawing until setClipping(false); the shoulders, centred at y 106,
    // are cut off at the frame's bottom edge.
    p.setClipPath(frame);

    // Hair behind the head.
    if (style == LongStraight)
        fill(p, roundRect(22, 24, 56, 66, 20), hair, hairEdge, 2);
    // Hair that lies behind the head comes before the face, so the face covers its middle.
    if (style == Wavy) {
        for (int i = 0; i < 5; ++i) {
            ellipse(p, P(24, 40 + i * 10), 9, 8, hair, hairEdge, 2);
            ellipse(p, P(76, 40 + i * 10), 9, 8, hair, hairEdge, 2);
        }
    }
    if (style == Ponytail) {
        QPainterPath tail;
        tail.moveTo(70, 30);
        tail.cubicTo(92, 34, 90, 64, 80, 78);
        tail.cubicTo(78, 60, 76, 44, 66, 38);
        fill(p, tail, hair, hairEdge, 2);
    }
    if (style == Bun)
        ellipse(p, P(50, 16), 12, 10, hair, hairEdge, 2);
    if (style == Afro) {
        // Twelve puffs on the top half of an ellipse, from pi to 2 pi in steps of pi / 11; the
        // outline-free ellipse after them fills the gaps between.
        for (int i = 0; i < 12; ++i) {
            const double a = M_PI + i * M_PI / 11;
            ellipse(p, P(50 + 30 * std::cos(a), 44 + 28 * std::sin(a)), 11, 11, hair, hairEdge, 2);
        }
        ellipse(p, P(50, 34), 28, 20, hair);
    }
    if (style == Pigtails) {
        ellipse(p, P(22, 50), 8, 14, hair, hairEdge, 2);
        ellipse(p, P(78, 50), 8, 14, hair, hairEdge, 2);
    }

    // Shoulders and neck.
    ellipse(p, P(50, 106), 40, 30, shirt, shirt.darker(150), 2.5);
    // A lighter V under the neck as a collar.
    fill(p, polygon({P(42, 76), P(50, 86), P(58, 76)}), shirt.lighter(130));
    // The neck, slightly darker than the face.
    fill(p, roundRect(43, 62, 14, 18, 4), skin.darker(110));

    // Ears and face.
    ellipse(p, P(28, 50), 5, 7, skin, skinEdge, 2);
    // Ears come before the face so it covers their inner halves.
    ellipse(p, P(72, 50), 5, 7, skin, skinEdge, 2);
    ellipse(p, P(50, 48), 22, 25, skin, skinEdge, 2.5);

    // Hair in front.
    switch (style) {
    // Hair in front of the face, chosen by style; Afro has nothing here since it is all drawn
    // behind.
    case Crop:
        // The arc from 10 to 170 degrees is filled, so its chord closes it into a cap over the
        // forehead.
        fill(p, arc(P(50, 44), 23, 22, 10, 160), hair, hairEdge, 2);
        break;
    case SidePart: {
        QPainterPath s;
        s.moveTo(27, 48);
        s.cubicTo(22, 20, 70, 12, 75, 44);
        s.cubicTo(66, 32, 46, 30, 34, 36);
        s.cubicTo(30, 40, 29, 44, 27, 48);
        fill(p, s, hair, hairEdge, 2);
        break;
    }
    case Spiky: {
        QPainterPath s;
        s.moveTo(27, 42);
        // Spike points alternate between y 14 and y 32, starting with a tip at x 30.
        const double xs[] = {30, 36, 42, 48, 54, 60, 66, 72};
        for (int i = 0; i < 8; ++i)
            s.lineTo(xs[i], (i % 2) ? 32 : 14);
        s.lineTo(74, 42);
        // The curve back to the start forms the hairline over the forehead.
        s.cubicTo(60, 30, 40, 30, 27, 42);
        fill(p, s, hair, hairEdge, 2);
        break;
    }
    case LongStraight:
    case Wavy:
        // A filled top half ellipse plus two strands down the sides of the face.
        fill(p, arc(P(50, 46), 24, 26, 0, 180), hair, hairEdge, 2);
        fill(p, roundRect(26, 36, 8, 30, 4), hair);
        fill(p, roundRect(66, 36, 8, 30, 4), hair);
        break;
    case Bob: {
        QPainterPath s;
        // Outer curve from the left down to the right, then an inner curve around the face back
        // down the left, closed into one band.
        s.moveTo(24, 64);
        s.cubicTo(16, 18, 84, 18, 76, 64);
        s.lineTo(68, 64);
        s.cubicTo(70, 44, 64, 36, 50, 36);
        s.cubicTo(36, 36, 30, 44, 32, 64);
        s.closeSubpath();
        fill(p, s, hair, hairEdge, 2);
        break;
    }
    case Ponytail:
    case Bun:
    case Pigtails:
        fill(p, arc(P(50, 44), 24, 22, 5, 170), hair, hairEdge, 2);
        break;
    case Afro:
        break;
    case Bald:
        // Two side tufts and a translucent shine on the scalp.
        fill(p, roundRect(24, 40, 7, 14, 3), hair);
        fill(p, roundRect(69, 40, 7, 14, 3), hair);
        ellipse(p, P(42, 32), 6, 3, QColor(255, 255, 255, 110));
        break;
    case Cap: {
        // The cap takes a colour from the shirt list using h's bits from 20 up, so it may match
        // the shirt.
        const QColor cap = kShirts[(h >> 20) % 10];
        fill(p, arc(P(50, 42), 25, 22, 0, 180), cap, cap.darker(150), 2);
        // The brim reaches out to the right.
        fill(p, roundRect(46, 36, 40, 8, 4), cap.darker(120), cap.darker(160), 2);
        ellipse(p, P(50, 21), 3, 2, cap.darker(130));
        break;
    }
    case Beanie: {
        // Same colour choice as for the cap.
        const QColor wool = kShirts[(h >> 20) % 10];
        fill(p, arc(P(50, 42), 25, 26, 0, 180), wool, wool.darker(150), 2);
        fill(p, roundRect(24, 34, 52, 10, 4), wool.darker(120), wool.darker(160), 2);
        ellipse(p, P(50, 14), 6, 6, kWhite, wool.darker(150), 2);
        break;
    }
    case Quiff: {
        // A swept-up crest: two curves over the top and one back along the hairline.
        QPainterPath s;
        s.moveTo(27, 44);
        s.cubicTo(24, 24, 36, 10, 58, 12);
        s.cubicTo(72, 14, 80, 24, 74, 44);
        s.cubicTo(66, 34, 40, 30, 27, 44);
        fill(p, s, hair, hairEdge, 2);
        break;
    }
    default:
        break;
    }

    // Brows, eyes, nose, mouth.
    line(p, P(37, 40), P(45, 39), hairEdge, 2.5);
    // Brows in a darker shade of the hair colour.
    line(p, P(55, 39), P(63, 40), hairEdge, 2.5);
    ellipse(p, P(41, 48), 2.8, 3.4, QColor(40, 30, 30));
    ellipse(p, P(59, 48), 2.8, 3.4, QColor(40, 30, 30));
    line(p, P(50, 52), P(49, 57), skinEdge, 2);
    // Open smile: a half disc below the line at y 62, drawn the same way as the big mouths;
    // otherwise a thin arc.
    if (smileOpen) {
        QPainterPath m;
        m.moveTo(42, 62);
        m.lineTo(58, 62);
        m.arcTo(QRectF(42, 54, 16, 16), 0, -180);
        m.closeSubpath();
        fill(p, m, QColor(170, 50, 50));
    } else {
        stroke(p, arc(P(50, 60), 8, 5, 200, 140), QColor(150, 60, 60), 2.5);
    }
    if (feminine(style)) {
        ellipse(p, P(36, 58), 4, 2.5, QColor(255, 130, 130, 110));
        ellipse(p, P(64, 58), 4, 2.5, QColor(255, 130, 130, 110));
    }
    // The beard band runs under the face from ear to ear with a cut-out around the mouth.
    if (beard) {
        QPainterPath b;
        b.moveTo(29, 52);
        b.cubicTo(30, 80, 70, 80, 71, 52);
        b.cubicTo(66, 64, 60, 66, 50, 66);
        b.cubicTo(40, 66, 34, 64, 29, 52);
        fill(p, b, hair, hairEdge, 1.5);
    }
    if (glasses) {
        // Lenses and bridge are drawn with the painter directly, so only their outline shows.
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(QColor(30, 30, 30), 2.2));
        p.drawEllipse(P(41, 48), 7, 6);
        p.drawEllipse(P(59, 48), 7, 6);
        p.drawLine(P(48, 47), P(52, 47));
    }
    // Clipping is switched off so the frame's outline shows its full width; with the clip on, the
    // outer half would be cut away.
    p.setClipping(false);
    stroke(p, frame, bg.darker(135), 2);
}

} // namespace

// index follows the emoticon table from 0; size is the side of the square image in pixels.
QImage drawEmoticon(int index, int size)
{
    return render(size, [index](QPainter &p) { emoticon(p, index); });
}

// number picks every trait of the head through head; equal numbers give equal images.
QImage drawHead(int number, int size)
{
    return render(size, [number](QPainter &p) { head(p, number); });
}

QImage drawGroupIcon(int size)
{
    return render(size, [](QPainter &p) {
        // A person is a head of radius 13 s and a body ellipse 34 s below it.
        auto person = [&](P c, double s, const QColor &col) {
            ellipse(p, c + P(0, 34 * s), 22 * s, 18 * s, col, col.darker(160), 3);
            ellipse(p, c, 13 * s, 13 * s, col.lighter(115), col.darker(160), 3);
        };
        person(P(28, 36), 0.9, QColor(90, 180, 110));
        person(P(72, 36), 0.9, QColor(240, 160, 60));
        // The middle person is drawn last and larger, so it overlaps the other two.
        person(P(50, 48), 1.1, QColor(60, 130, 220));
    });
}

// Status values 2 to 5 have overlays; any other value gives a fully transparent image.
QImage drawStatusOverlay(int status, int size)
{
    return render(size, [status](QPainter &p) {
        switch (status) {
        case 2: // away: a clock
            ellipse(p, P(50, 50), 44, 44, QColor(250, 180, 20), QColor(170, 100, 0), 8);
            // Both clock hands as one stroke meeting at the centre.
            polyline(p, {P(50, 22), P(50, 52), P(70, 62)}, kWhite, 11);
            break;
        case 3: // busy: no entry
            ellipse(p, P(50, 50), 44, 44, QColor(225, 40, 40), QColor(140, 0, 0), 8);
            line(p, P(26, 50), P(74, 50), kWhite, 16);
            break;
        case 4: // working: a briefcase
            ellipse(p, P(50, 50), 44, 44, QColor(40, 120, 220), QColor(10, 60, 140), 8);
            fill(p, roundRect(24, 38, 52, 34, 6), kWhite);
            // The handle is a stroked outline whose lower part falls on the white case.
            stroke(p, roundRect(38, 26, 24, 16, 5), kWhite, 7);
            break;
        case 5: // invisible: a hollow ring
            // A nearly opaque white disc with a thick grey outline forms the ring.
            ellipse(p, P(50, 50), 40, 40, QColor(255, 255, 255, 230), QColor(130, 130, 130), 14);
            break;
        default:
            break;
        }
    });
}

QImage drawProgramIcon(int size)
{
    return render(size, [](QPainter &p) {
        // Bubble and tail are merged; simplified joins the overlapping subpaths so the outline
        // does not run across the inside where they meet.
        QPainterPath bubble = roundRect(6, 8, 88, 70, 24);
        bubble.addPath(polygon({P(24, 70), P(20, 96), P(48, 74)}));
        bubble = bubble.simplified();
        QLinearGradient g(P(0, 8), P(0, 96));
        g.setColorAt(0, QColor(150, 210, 245));
        g.setColorAt(1, QColor(60, 150, 215));
        fill(p, bubble, g, QColor(32, 110, 180), 4);
        // A "Q": ring plus tail.
        ellipse(p, P(50, 42), 22, 22, Qt::NoBrush, kWhite, 11);
        line(p, P(58, 52), P(72, 68), kWhite, 11);
    });
}

QImage drawTrayIcon(int size)
{
    return render(size, [](QPainter &p) {
        QLinearGradient g(P(0, 0), P(0, 100));
        g.setColorAt(0, QColor(150, 210, 245));
        g.setColorAt(1, QColor(50, 140, 210));
        ellipse(p, P(50, 50), 46, 46, g, QColor(32, 110, 180), 5);
        // The same ring-and-tail letter as the program icon, larger and on a round badge.
        ellipse(p, P(48, 46), 24, 24, Qt::NoBrush, kWhite, 13);
        line(p, P(58, 58), P(76, 78), kWhite, 13);
    });
}

// kind 0 shows a question mark, 1 an i, 2 a cross, 3 a triangle with an exclamation mark; other
// values give a transparent image.
QImage drawDialogIcon(int kind, int size)
{
    return render(size, [kind](QPainter &p) {
        switch (kind) {
        case 0: {
            QRadialGradient g(P(38, 34), 60);
            g.setColorAt(0, QColor(120, 180, 250));
            g.setColorAt(1, QColor(30, 90, 200));
            ellipse(p, P(50, 50), 44, 44, g, QColor(20, 60, 150), 3);
            letter(p, '?', 34, 20, 32, 44, kWhite, 11);
            break;
        }
        case 1: {
            QRadialGradient g(P(38, 34), 60);
            g.setColorAt(0, QColor(120, 220, 230));
            g.setColorAt(1, QColor(20, 140, 170));
            ellipse(p, P(50, 50), 44, 44, g, QColor(10, 90, 120), 3);
            letter(p, 'i', 40, 24, 20, 54, kWhite, 12);
            break;
        }
        case 2: {
            QRadialGradient g(P(38, 34), 60);
            g.setColorAt(0, QColor(255, 120, 110));
            g.setColorAt(1, QColor(200, 20, 20));
            ellipse(p, P(50, 50), 44, 44, g, QColor(130, 0, 0), 3);
            line(p, P(32, 32), P(68, 68), kWhite, 12);
            line(p, P(68, 32), P(32, 68), kWhite, 12);
            break;
        }
        case 3:
            fill(p, polygon({P(50, 6), P(96, 90), P(4, 90)}), QColor(255, 200, 30), QColor(170, 110, 0), 4);
            letter(p, '!', 40, 30, 20, 46, kDark, 11);
            break;
        default:
            break;
        }
    });
}

QImage drawFolderArrow(bool expanded, int size)
{
    return render(size, [expanded](QPainter &p) {
        const QColor c(60, 110, 170);
        // Expanded draws a triangle pointing down, otherwise one pointing right.
        if (expanded)
            fill(p, polygon({P(24, 34), P(76, 34), P(50, 70)}), c);
        else
            fill(p, polygon({P(34, 22), P(70, 50), P(34, 78)}), c);
    });
}

QImage drawWaitIcon(int size)
{
    return render(size, [](QPainter &p) {
        ellipse(p, P(50, 50), 46, 46, QColor(250, 250, 250), QColor(180, 190, 205), 3);
        // Eight dots in a ring of radius 28.
        constexpr int dots = 8;
        for (int i = 0; i < dots; ++i) {
            // Dot 0 is at the top, -pi / 2, and the rest follow clockwise on screen since y points
            // down.
            const double a = i * 2 * M_PI / dots - M_PI / 2;
            const double t = double(i) / (dots - 1); // from the leading dot to the faded tail
            // t runs from 0 to 1 over the dots: dot 0 is (40, 100, 220) with radius 9 and dot 7 is
            // (205, 220, 242) with radius 6.
            const QColor c(int(40 + t * 165), int(100 + t * 120), int(220 + t * 22));
            ellipse(p, P(50 + 28 * std::cos(a), 50 + 28 * std::sin(a)), 9 - t * 3, 9 - t * 3, c);
        }
    });
}

QImage drawAdvertBanner()
{
    // A fixed 181 x 34 pixel image, drawn directly without oversampling; size is not a parameter.
    constexpr int w = 181, h = 34;
    // The image is not cleared first; the band fill below covers every pixel.
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(P(0, 0), P(w, 0));
    band.setColorAt(0, QColor(60, 150, 215));
    band.setColorAt(1, QColor(190, 228, 250));
    p.fillRect(QRectF(0, 0, w, h), band);
    // The program icon at 28 pixels leaves a 3-pixel margin above and below in the 34-pixel
    // height.
    p.drawImage(QPointF(4, 3), drawProgramIcon(28));
    // Three bubbles of talk drifting right, each smaller and paler.
    for (int i = 0; i < 3; ++i) {
        // Bubble 0 is 38 x 20 at x 44, y 7; bubble 1 is 32 x 17 at x 90, y 8.5; bubble 2 is 26 x
        // 14 at x 136, y 10, ending at x 162.
        const double x = 44 + i * 46, bw = 38 - i * 6, bh = 20 - i * 3, y = (h - bh) / 2;
        QPainterPath bubble = roundRect(x, y, bw, bh, bh / 2);
        bubble.addPath(polygon({P(x + 6, y + bh - 3), P(x + 2, y + bh + 5), P(x + 14, y + bh - 2)}));
        // Fill alpha falls 235, 185, 135 from bubble 0 to bubble 2.
        fill(p, bubble.simplified(), QColor(255, 255, 255, 235 - i * 50), QColor(32, 110, 180), 1.2);
        for (int d = 0; d < 3; ++d)
            ellipse(p, P(x + bw / 2 + (d - 1) * bw / 5, y + bh / 2), 1.8, 1.8, QColor(32, 110, 180));
    }
    p.setPen(QPen(QColor(32, 110, 180), 1));
    p.setBrush(Qt::NoBrush);
    // The 0.5 offsets put the 1-pixel pen on pixel centres, so the border covers exactly the edge
    // pixels.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    return image;
}

QImage drawDirectoryIcon(int level, int size)
{
    return render(size, [level](QPainter &p) {
        switch (level) {
        case 0: { // a bound address book
            QLinearGradient g(P(0, 8), P(0, 92));
            g.setColorAt(0, QColor(90, 150, 230));
            g.setColorAt(1, QColor(30, 80, 170));
            fill(p, roundRect(20, 8, 64, 84, 8), g, QColor(20, 50, 120), 4);
            fill(p, roundRect(12, 8, 16, 84, 5), QColor(20, 55, 130));
            for (double y : {24.0, 44.0, 64.0})
                line(p, P(8, y), P(22, y), QColor(220, 220, 220), 6);
            fill(p, roundRect(40, 26, 32, 14, 3), kWhite);
            break;
        }
        case 1: // a folder
            fill(p, roundRect(8, 18, 38, 20, 6), QColor(230, 160, 40), QColor(150, 95, 0), 4);
            fill(p, roundRect(8, 28, 84, 58, 8), QColor(250, 200, 80), QColor(150, 95, 0), 4);
            break;
        case 2: // a person
            ellipse(p, P(50, 84), 34, 24, QColor(70, 150, 90), QColor(30, 90, 50), 4);
            ellipse(p, P(50, 36), 22, 22, QColor(255, 214, 170), QColor(160, 110, 70), 4);
            break;
        case 3: { // a telephone handset
            QPainterPath handset;
            handset.moveTo(22, 14);
            handset.cubicTo(8, 30, 30, 76, 70, 88);
            handset.lineTo(86, 74);
            handset.lineTo(68, 58);
            handset.lineTo(58, 66);
            handset.cubicTo(46, 58, 38, 50, 34, 40);
            handset.lineTo(44, 32);
            handset.lineTo(30, 8);
            handset.closeSubpath();
            fill(p, handset, QColor(60, 60, 70), QColor(20, 20, 25), 3);
            break;
        }
        default:
            break;
        }
    });
}

// Reduces an image to fully transparent or fully opaque pixels, with partial coverage blended over
// white.
QImage toBinaryAlpha(const QImage &image)
{
    // Working on plain ARGB32 means each colour channel is the unpremultiplied value.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(line[x]);
            // Pixels below alpha 96 become fully transparent, every channel zero.
            if (a < 96) {
                line[x] = 0;
                continue;
            }
            // Blends the colour over white with rounding: c = 0 at a = 128 gives (0 + 255 * 127 +
            // 127) / 255 = 127; at a = 255 the colour is unchanged.
            auto over = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
            // qRgb sets alpha to 255, so kept pixels are fully opaque.
            line[x] = qRgb(over(qRed(line[x])), over(qGreen(line[x])), over(qBlue(line[x])));
        }
    }
    return out;
}

} // namespace qor::art
