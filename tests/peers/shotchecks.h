#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>

#include <algorithm>
#include <cmath>

// What a settled screen shot must show: no cut text, no control out of the
// window, readable text. Each check walks the window's items as the picture
// shows them and names what fails with its figure.
namespace vorn::test {

namespace shotcheck {

// A text that names something the user or the service supplies may end
// in an ellipsis; its screen marks it (or a parent) with this property.
inline constexpr const char* kMayElide = "mayElide";

inline double channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
inline double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
inline double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
inline QRgb over(QColor ink, double opacity, QRgb back)
{
    const double a = ink.alphaF() * opacity;
    const auto mix = [a](int f, int b) { return int(std::lround(f * a + b * (1 - a))); };
    return qRgb(mix(ink.red(), qRed(back)), mix(ink.green(), qGreen(back)), mix(ink.blue(), qBlue(back)));
}
inline int distance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Whether the text shows in its own colour anywhere in the box: a text
// under a modal scrim or a sheet is not there to be read.
inline bool shows(const QImage& image, QRect box, QRgb ink)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (distance(image.pixel(x, y) | 0xff000000u, ink) <= 24)
                return true;
    return false;
}

// The colour most of the box is painted in, leaving out the pixels of the
// text's own colour: what the text is drawn on.
inline bool background(const QImage& image, QRect box, QRgb ink, QRgb* out)
{
    QHash<QRgb, int> counts;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000u;
            if (distance(c, ink) > 36)
                ++counts[c & 0xfffcfcfcu];
        }
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            *out = it.key();
        }
    return best > 0;
}

inline bool isText(const QQuickItem* item)
{
    return item->inherits("QQuickText");
}
// A glyph of the icon font is a picture, not text to read.
inline bool isIcon(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
        [](QChar c) { return (c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff) || c.isSpace(); });
}
inline bool takesInput(const QQuickItem* item)
{
    if (!item->isEnabled())
        return false;
    if (item->acceptedMouseButtons() != Qt::NoButton || item->inherits("QQuickTextInput")
        || item->inherits("QQuickTextEdit"))
        return true;
    const auto children = item->children();
    return std::any_of(children.cbegin(), children.cend(), [](const QObject* child) {
        return child->inherits("QQuickPointerHandler") && child->property("enabled").toBool();
    });
}
inline bool scrollable(const QQuickItem* item)
{
    if (!item->inherits("QQuickFlickable"))
        return false;
    return item->property("contentHeight").toReal() > item->height() + 1
        || item->property("contentWidth").toReal() > item->width() + 1;
}
inline QString nameOf(const QQuickItem* item)
{
    if (!item->objectName().isEmpty())
        return item->objectName();
    QString name = QString::fromLatin1(item->metaObject()->className());
    name = name.section(u'_', 0, 0);
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        name += QStringLiteral(" \"%1\"").arg(text.left(40));
    return name;
}
inline QString rectText(QRectF r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct Walk {
    const QImage& image;
    QRectF window;
    QStringList faults;

    void visit(QQuickItem* item, QRectF clip, double opacity, bool mayElide, bool inScroll)
    {
        if (!item->isVisible())
            return;
        opacity *= item->opacity();
        if (opacity < 0.1)
            return;
        mayElide = mayElide || item->property(kMayElide).toBool();
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // A modal layer of the window's own (not a popup) over all of it:
        // what was painted before lies under its barrier.
        if (item->property("modal").toBool() && !item->inherits("QQuickPopupItem") && scene.contains(window))
            faults.clear();
        const QRectF shown = scene.intersected(clip);
        if (!shown.isEmpty()) {
            if (isText(item))
                checkText(item, scene, clip, opacity, mayElide);
            else if (!inScroll && takesInput(item) && !window.adjusted(-0.5, -0.5, 0.5, 0.5).contains(scene))
                faults << QStringLiteral("control %1 at %2 lies outside the %3×%4 window")
                              .arg(nameOf(item), rectText(scene))
                              .arg(window.width())
                              .arg(window.height());
        }
        if (item->clip())
            clip = clip.intersected(scene);
        inScroll = inScroll || scrollable(item);
        const auto children = item->childItems();
        for (QQuickItem* child : children)
            visit(child, clip, opacity, mayElide, inScroll);
    }

    void checkText(QQuickItem* item, QRectF scene, QRectF clip, double opacity, bool mayElide)
    {
        const QString text = item->property("text").toString().trimmed();
        if (text.isEmpty())
            return;
        if (!mayElide && item->property("truncated").toBool())
            faults << QStringLiteral("text \"%1\" is cut at %2").arg(text.left(60), rectText(scene));
        // A disabled control's label is exempt, as inactive parts of an
        // interface are.
        if (isIcon(text) || !item->isEnabled())
            return;
        const QRectF ink = item->mapRectToScene(item->boundingRect()).intersected(scene.adjusted(-4, -4, 4, 4));
        const QRect box = ink.intersected(clip).toAlignedRect().intersected(image.rect());
        if (box.width() < 3 || box.height() < 3)
            return;
        const QColor colour = item->property("color").value<QColor>();
        QRgb back = 0;
        if (!background(image, box, colour.rgb() | 0xff000000u, &back))
            return;
        const QFont font = item->property("font").value<QFont>();
        const double px = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
        const bool large = px >= 24 || (px >= 18.66 && font.weight() >= QFont::Bold);
        const double need = large ? 3.0 : 4.5;
        const QRgb drawn = over(colour, opacity, back);
        if (!shows(image, box, drawn))
            return;
        const double ratio = contrast(drawn, back);
        if (ratio + 0.05 < need)
            faults << QStringLiteral("text \"%1\" has contrast %2:1 (needs %3:1), %4 at %5 on %6")
                          .arg(text.left(60))
                          .arg(ratio, 0, 'f', 2)
                          .arg(need, 0, 'f', 1)
                          .arg(colour.name(QColor::HexArgb))
                          .arg(opacity, 0, 'f', 2)
                          .arg(QColor(back).name());
    }
};

} // namespace shotcheck

// The faults of one settled picture of the window. While a modal popup is
// open, what lies under its scrim is not there to be read or pressed: only
// the popups are checked.
inline QStringList shotFaults(QQuickWindow* window, const QImage& image)
{
    const QRectF whole(0, 0, window->width(), window->height());
    shotcheck::Walk walk { image, whole, {} };
    QQuickItem* overlay = nullptr;
    const auto layers = window->contentItem()->childItems();
    for (QQuickItem* layer : layers)
        if (layer->inherits("QQuickOverlay"))
            overlay = layer;
    const auto modal = [&] {
        if (!overlay || !overlay->isVisible())
            return false;
        const auto children = overlay->childItems();
        return std::any_of(children.cbegin(), children.cend(), [&](QQuickItem* child) {
            return child->isVisible() && !child->inherits("QQuickPopupItem")
                && child->mapRectToScene(QRectF(0, 0, child->width(), child->height())).contains(whole);
        });
    };
    walk.visit(modal() ? overlay : window->contentItem(), whole, 1.0, false, false);
    return walk.faults;
}

} // namespace vorn::test
