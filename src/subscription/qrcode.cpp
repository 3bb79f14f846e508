/*
 * Turns text into a QR module matrix and draws it, either as a plain scannable grid or as a
 * stylised code that assembles itself as progress runs from 0 to 1. QrCodeItem re-encodes when its
 * data changes, keeps the matrix, and hands it to one of the two painters on each repaint. The
 * painters hold no state: the animated picture depends only on its arguments, so the same progress
 * gives the same frame. An empty matrix marks text that could not be encoded, and the painters
 * accept it.
 */
#include "subscription/qrcode.h"

#include "look/themefonts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <qrcodegen/qrcodegen.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

// Maps a stage's local time to 0 before it begins and to 1 once it has ended.
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// One coordinate of a cubic Bézier from 0 to 1 with control values a and b.
double bezier(double s, double a, double b)
{
    // The end points are fixed at 0 and 1, so the term for the first vanishes and the last is s
    // cubed. With s = 0.5, a = 0.885 and b = 1.275 the result is about 0.935.
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

void fillRoundedSquare(QPainter& painter, const QPointF& centre, double side, double radius, const QColor& colour)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), radius, radius);
    painter.fillPath(path, colour);
}

// Covers the three 7 × 7 corner squares; the bottom right corner has no finder pattern, so its
// modules are drawn like ordinary ones.
bool inFinder(int row, int column, int n)
{
    const bool top = row < 7;
    const bool bottom = row >= n - 7;
    const bool left = column < 7;
    const bool right = column >= n - 7;
    return (top && (left || right)) || (bottom && left);
}

} // namespace

QrMatrix encodeQrMatrix(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
    try {
        // The range 1 to 40 lets the library choose the smallest fitting version, -1 lets it
        // choose the mask, and false keeps the error correction level as requested.
        const auto code = qrcodegen::QrCode::encodeSegments(
            { qrcodegen::QrSegment::makeBytes(data) }, qrcodegen::QrCode::Ecc::HIGH, 1, 40, -1, false);
        QrMatrix matrix;
        matrix.size = code.getSize();
        matrix.dark.resize(matrix.size * matrix.size);
        for (int row = 0; row < matrix.size; ++row) {
            // The library takes x before y, so column goes first here while the matrix is stored
            // row by row.
            for (int column = 0; column < matrix.size; ++column)
                matrix.dark[row * matrix.size + column] = code.getModule(column, row);
        }
        return matrix;
    } catch (const qrcodegen::data_too_long&) {
        return {};
    }
}

double backOutCurve(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    // x(s) rises monotonically for these control points: bisect for s.
    double low = 0;
    double high = 1;
    // Forty halvings shrink the interval to about 1e-12, far below anything visible. The x control
    // values are used to find s, and the y values then give the result, which may exceed 1.
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        if (bezier(mid, 0.175, 0.32) < t)
            low = mid;
        else
            high = mid;
    }
    return bezier((low + high) / 2, 0.885, 1.275);
}

QrHole animatedQrHole(int moduleCount)
{
    // Setting the lowest bit makes the width odd. QR sizes are odd too, so the remainder splits
    // evenly: 21 modules give 4.62, rounded to 5, starting at 8 and ending at 12.
    const int width = int(std::lround(moduleCount * 0.22)) | 1;
    return { (moduleCount - width) / 2, width };
}

void paintAnimatedQr(
    QPainter& painter, double side, const QrMatrix& matrix, double t, const QColor& dark, const QColor& accent)
{
    const int n = matrix.size;
    if (n == 0)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const double cell = side / n;
    const double c = (n - 1) / 2.0;
    const QrHole hole = animatedQrHole(n);
    const auto inHole = [&](int index) { return index >= hole.first && index < hole.first + hole.width; };

    for (int j = 0; j < n; ++j) {
        for (int l = 0; l < n; ++l) {
            // Finder modules are drawn later as whole shapes, and the central hole is left out for
            // the plate; the high error correction level is what lets a reader cope with those
            // missing modules.
            if (!matrix.at(j, l) || inFinder(j, l, n) || (inHole(j) && inHole(l)))
                continue;
            // A fixed hash of the position, not a random number, so a module keeps its delay from
            // frame to frame and does not flicker. The 64-bit products matter: row 176 alone
            // already exceeds the 32-bit range.
            const qint64 mixed = (qint64(j) * 73856093) ^ (qint64(l) * 19349663);
            const qint64 jitter = ((mixed % 1000) + 1000) % 1000;
            // Distance from the centre, scaled so that a corner module is exactly 1.
            const double dist = std::hypot(l - c, j - c) / (std::sqrt(2.0) * c);
            // Each module waits for its distance and jitter, then grows over 0.3 of the progress.
            // With t = 0.25, dist = 0.2 and jitter = 500 the delay is 0.14 and p is about 0.37.
            // The longest delay is just under 0.58, so all modules are complete by 0.88.
            double p = clamp01((t - (dist * 0.5 + jitter / 1000.0 * 0.08)) / 0.3);
            if (p <= 0)
                continue;
            if (p < 1)
                p = backOutCurve(p);
            // A full module fills 92% of its cell, which leaves a thin gap to its neighbours.
            const double s = 0.92 * cell * p;
            fillRoundedSquare(painter, QPointF((l + 0.5) * cell, (j + 0.5) * cell), s, 0.38 * s, dark);
        }
    }

    // The finder patterns grow from 0.62 to 0.94, overlapping the last of the modules.
    const double f = backOutCurve(clamp01((t - 0.62) / 0.32));
    if (f > 0) {
        const QList<QPoint> corners { { 0, 0 }, { n - 7, 0 }, { 0, n - 7 } }; // (column, row)
        for (const QPoint& corner : corners) {
            const QRectF square(corner.x() * cell, corner.y() * cell, 7 * cell, 7 * cell);
            painter.save();
            // Moving the centre to the origin and back makes the pattern scale about its own
            // middle, not about the corner of the code.
            painter.translate(square.center());
            painter.scale(f, f);
            painter.translate(-square.center());
            QPainterPath ring;
            // The stroke is one cell wide and centred on its path, so insetting by half a cell
            // keeps it exactly inside the outer ring of the 7 × 7 square. The eye below, inset by
            // two cells, covers the inner 3 × 3.
            ring.addRoundedRect(square.adjusted(cell / 2, cell / 2, -cell / 2, -cell / 2), 2.2 * cell, 2.2 * cell);
            painter.strokePath(ring, QPen(dark, cell));
            QPainterPath eye;
            eye.addRoundedRect(square.adjusted(2 * cell, 2 * cell, -2 * cell, -2 * cell), 1.1 * cell, 1.1 * cell);
            painter.fillPath(eye, dark);
            painter.restore();
        }
    }

    // The centre mark comes last, from 0.72 to 1, so t must reach 1 for the picture to be
    // complete.
    const double m = backOutCurve(clamp01((t - 0.72) / 0.28));
    if (m > 0) {
        const double holeSide = hole.width * cell;
        const QRectF holeRect(hole.first * cell, hole.first * cell, holeSide, holeSide);
        const QPointF centre = holeRect.center();
        painter.save();
        painter.translate(centre);
        painter.scale(m, m);
        painter.translate(-centre);
        QPainterPath plate;
        plate.addRoundedRect(holeRect.adjusted(0.4 * cell, 0.4 * cell, -0.4 * cell, -0.4 * cell), 1.6 * cell, 1.6 * cell);
        painter.fillPath(plate, dark);

        // The brand word is always Onest; the theme adds the family on first use.
        QFont font(ensureFontFamily(QStringLiteral("Onest")));
        font.setWeight(QFont::Black);
        // The lower bound matters for tiny items, since a pixel size must be above zero.
        font.setPixelSize(std::max(1, int(std::lround(0.3 * holeSide))));
        const QFontMetricsF metrics(font);
        const QString word = QStringLiteral("vorn");
        const double width = metrics.horizontalAdvance(word);
        const double height = metrics.height();
        const double u = 0.06 * holeSide;
        // Word and dot are centred as one unit: u is the dot's radius, and 2.4 u is a gap of 0.4 u
        // plus the diameter of 2 u. The ellipse centre at 1.4 u past the word follows from that.
        const double left = centre.x() - (width + 2.4 * u) / 2;
        const double top = centre.y() - height / 2;
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left, top, width + 1, height), Qt::AlignLeft | Qt::AlignTop, word);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(QPointF(left + width + 1.4 * u, top + height - 1.3 * u), u, u);
        painter.restore();
    }
}

void paintPlainQr(QPainter& painter, double side, const QrMatrix& matrix, double quietBorder, const QColor& dark)
{
    // Painted before the size check, so an empty matrix still yields a white square.
    painter.fillRect(QRectF(0, 0, side, side), Qt::white);
    if (matrix.size == 0)
        return;
    // The border is taken off both sides: side 290 with border 20 and 25 modules gives cells of 10
    // pixels.
    const double cell = (side - 2 * quietBorder) / matrix.size;
    for (int row = 0; row < matrix.size; ++row) {
        for (int column = 0; column < matrix.size; ++column) {
            if (matrix.at(row, column)) {
                // Overlap by a hair so neighbouring modules leave no seams.
                painter.fillRect(QRectF(quietBorder + column * cell, quietBorder + row * cell, cell + 0.5, cell + 0.5),
                    dark);
            }
        }
    }
}

QImage renderAnimatedQr(const QrMatrix& matrix, int side, double t)
{
    // Four modules of white on each side, the quiet zone readers expect. With side 330 and 33
    // modules the margin is 40 and the image is 410 pixels wide; the division truncates.
    const int margin = matrix.size > 0 ? 4 * side / matrix.size : 0;
    QImage image(side + 2 * margin, side + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(margin, margin);
    paintAnimatedQr(painter, side, matrix, t, QrCodeItem::kDark, QrCodeItem::kAccent);
    return image;
}

QrCodeItem::QrCodeItem(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void QrCodeItem::paint(QPainter* painter)
{
    // The code stays square and starts at the item's top left corner; spare width or height is
    // left unpainted.
    const double side = std::min(width(), height());
    if (m_animated)
        paintAnimatedQr(*painter, side, m_matrix, m_progress, kDark, kAccent);
    else
        paintPlainQr(*painter, side, m_matrix, m_quietBorder, Qt::black);
}

void QrCodeItem::setData(const QString& data)
{
    if (data == m_data)
        return;
    m_data = data;
    // The matrix must be replaced before the signal, because moduleCount is announced by
    // dataChanged too and would otherwise be read with its old value.
    m_matrix = encodeQrMatrix(data);
    Q_EMIT dataChanged();
    update();
}

void QrCodeItem::setProgress(double progress)
{
    // The comparison is relative, so any step between exactly 0 and a nonzero value counts as a
    // change.
    if (qFuzzyCompare(progress, m_progress))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
    update();
}

void QrCodeItem::setAnimated(bool animated)
{
    if (animated == m_animated)
        return;
    m_animated = animated;
    Q_EMIT animatedChanged();
    update();
}

void QrCodeItem::setQuietBorder(double border)
{
    if (qFuzzyCompare(border, m_quietBorder))
        return;
    m_quietBorder = border;
    Q_EMIT quietBorderChanged();
    update();
}

} // namespace vorn
