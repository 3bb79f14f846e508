/*
 * Checks how a country code becomes a flag picture: the code gives an asset key, FlagCache loads
 * the picture for that key, and rasterizeFlag() cuts it to an icon shape and stores the image
 * under a key made of asset, pixel size and shape. Tests that rasterize make their own FlagCache,
 * so load and image counts start at zero. The initials used for badges and the lookup of icon
 * shapes are checked separately.
 */
#include "look/flagcache.h"
#include "look/iconshapes.h"

#include <QFile>
#include <QSvgRenderer>
#include <QTest>

using namespace vorn;

class TestFlags : public QObject {
    Q_OBJECT

    static FlagCache::Clip clipOf(const QString& shapeId)
    {
        // The id is captured by value, so the returned function stays usable after the caller's
        // string is gone.
        return [shapeId](QSizeF size) { return iconShapePath(shapeId, size); };
    }

private Q_SLOTS:
    void countryCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("asset");
        QTest::newRow("lower") << "de"
                               << ":/vorn/flags/de.svg";
        QTest::newRow("upper") << "RU"
                               << ":/vorn/flags/ru.svg";
        QTest::newRow("one letter") << "d"
                                    << "";
        QTest::newRow("three letters") << "deu"
                                       << "";
        // Codes end up in a resource path, so dots and slashes must be refused and not passed on.
        QTest::newRow("path") << ".."
                              << "";
        QTest::newRow("slash") << "d/"
                               << "";
        QTest::newRow("digits") << "1a"
                                << "";
        // The first character is a Cyrillic letter: only the Latin letters a to z are accepted,
        // not everything that Unicode calls a letter.
        QTest::newRow("non-latin letters") << "дe"
                                           << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void countryCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, asset);
        QCOMPARE(flagAssetKey(code), asset);
        // Both functions must agree: a refused code has an empty key, and an accepted one has a
        // key.
        QCOMPARE(isCountryCode(code), !asset.isEmpty());
        if (!asset.isEmpty())
            QVERIFY(QFile::exists(asset));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin") << "germany"
                               << "G";
        QTest::newRow("cyrillic") << "ёлка"
                                  << "Ё";
        QTest::newRow("empty") << ""
                               << "?";
        // This flag is two code points, or four UTF-16 units. Taking the first QChar would cut a
        // surrogate pair in half.
        QTest::newRow("flag emoji is one grapheme") << "🇩🇪 Берлин"
                                                    << "🇩🇪";
        // The accent is a separate code point that has to stay with its letter when it is turned
        // into upper case.
        QTest::newRow("combining accent") << "e\u0301clair"
                                          << "E\u0301";
    }
    void initials()
    {
        QFETCH(QString, label);
        QFETCH(QString, initial);
        QCOMPARE(badgeInitial(label), initial);
    }

    void iconShapes()
    {
        QCOMPARE(iconShapeOptions().size(), 12);
        QCOMPARE(iconShapeById(QStringLiteral("cookie")).label, QStringLiteral("Печенька"));
        // An unknown id falls back to the circle instead of failing, and so does its path below.
        QCOMPARE(iconShapeById(QStringLiteral("nope")).id, QStringLiteral("circle"));
        QPainterPath oval;
        oval.addEllipse(QRectF(0, 0, 40, 40));
        QCOMPARE(iconShapePath(QStringLiteral("nope"), QSizeF(40, 40)), oval);
        QCOMPARE(iconShapePath(QStringLiteral("circle"), QSizeF(40, 40)), oval);
        const PolygonClipper square(iconShapeById(QStringLiteral("square")).polygon());
        // Two clippers built separately from the same polygon count as equal, so a new object
        // alone does not cause a reclip.
        QVERIFY(!square.shouldReclip(PolygonClipper(iconShapeById(QStringLiteral("square")).polygon())));
        QVERIFY(square.shouldReclip(PolygonClipper(iconShapeById(QStringLiteral("gem")).polygon())));
        // The shape is stretched to fill a box that is not square, and so touches all four sides.
        QCOMPARE(square.clip(QSizeF(30, 20)).boundingRect(), QRectF(0, 0, 30, 20));
    }

    void picturesLoadOncePerAsset()
    {
        FlagCache cache;
        auto de = cache.loadFlagPicture(flagAssetKey(QStringLiteral("de")));
        QVERIFY(de && de->isValid());
        // Both spellings give the same asset key, so the second call returns the picture already
        // loaded.
        QCOMPARE(cache.loadFlagPicture(flagAssetKey(QStringLiteral("DE"))), de);
        // A missing asset fails once and is not tried again.
        QVERIFY(!cache.loadFlagPicture(QStringLiteral(":/vorn/flags/zz.svg")));
        QVERIFY(!cache.loadFlagPicture(QStringLiteral(":/vorn/flags/zz.svg")));
        // One load for the German flag and one failed attempt for the missing asset; the two
        // repeated calls add nothing.
        QCOMPARE(cache.pictureLoads(), 2);
    }

    void rasterIsCutToTheShape_data()
    {
        QTest::addColumn<QString>("shapeId");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("cornerEmpty");
        QTest::newRow("circle") << "circle" << 1.0 << true;
        QTest::newRow("circle at 2x") << "circle" << 2.0 << true;
        QTest::newRow("gem") << "gem" << 1.5 << true;
        QTest::newRow("square keeps its near-corner") << "square" << 1.0 << false;
    }
    void rasterIsCutToTheShape()
    {
        QFETCH(QString, shapeId);
        QFETCH(double, ratio);
        QFETCH(bool, cornerEmpty);
        FlagCache cache;
        auto picture = cache.loadFlagPicture(flagAssetKey(QStringLiteral("de")));
        const double size = 33.3;
        const QString key = FlagCache::cacheKey(flagAssetKey("de"), size, ratio, shapeId);
        const QImage image = cache.rasterizeFlag(key, *picture, clipOf(shapeId), size, ratio);
        // The size is chosen so that rounding up matters: 33.3 gives 34 pixels at ratio 1, 67 at 2
        // and 50 at 1.5.
        const int pixels = int(std::ceil(size * ratio));
        QCOMPARE(image.size(), QSize(pixels, pixels));
        QCOMPARE(qAlpha(image.pixel(pixels / 2, pixels / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(0, 0)) == 0, true); // every shape rounds its corners
        // For the circle at ratio 1 this is (3,3), about 19.8 px from the centre at 17 and so
        // outside the radius of 17. The square still covers it.
        const QPoint nearCorner(pixels / 10, pixels / 10);
        QCOMPARE(qAlpha(image.pixel(nearCorner)) == 0, cornerEmpty);
        // The German flag is black, red and gold from top to bottom.
        QVERIFY(qRed(image.pixel(pixels / 2, pixels / 6)) < 40);
        // The bands are thirds of the height, so a sixth is the middle of the black one and a half
        // is the middle of the red one.
        QVERIFY(qRed(image.pixel(pixels / 2, pixels / 2)) > 150 && qGreen(image.pixel(pixels / 2, pixels / 2)) < 60);
        QCOMPARE(cache.takeCachedFlagImage(key)->size(), image.size());
    }

    void cacheKeepsTheMostRecent160()
    {
        FlagCache cache;
        auto picture = cache.loadFlagPicture(flagAssetKey(QStringLiteral("fr")));
        // Sizes from 1 to 161 serve only to make the keys differ. The images are all drawn at size
        // 4, which keeps the test quick.
        auto keyOf
            = [](int i) { return FlagCache::cacheKey(QStringLiteral(":/vorn/flags/fr.svg"), i + 1, 1, "square"); };
        for (int i = 0; i < FlagCache::kMaxImages; ++i)
            cache.rasterizeFlag(keyOf(i), *picture, clipOf("square"), 4, 1);
        QCOMPARE(cache.imageCount(), 160);
        // Taking an image counts as a use. Without this call, entry 0 would be the oldest and
        // would be dropped next, in place of entry 1.
        QVERIFY(cache.takeCachedFlagImage(keyOf(0))); // now the most recent
        cache.rasterizeFlag(keyOf(160), *picture, clipOf("square"), 4, 1);
        QCOMPARE(cache.imageCount(), 160);
        QVERIFY(cache.hasImage(keyOf(0)));
        QVERIFY(!cache.hasImage(keyOf(1))); // the least recently used went
        QVERIFY(cache.hasImage(keyOf(160)));
        // A lookup of a dropped image gives null; it does not draw the image again.
        QVERIFY(!cache.takeCachedFlagImage(keyOf(1)));
    }

    void keyFollowsPixelSizeAndShape()
    {
        // The key holds the size in pixels, 24 * 1.5 = 36, so different pairs of size and ratio
        // can share one image.
        QCOMPARE(
            FlagCache::cacheKey(":/vorn/flags/de.svg", 24, 1.5, "gem"), QStringLiteral(":/vorn/flags/de.svg|36|gem"));
        // 24.1 is rounded up to 25, the same rule that gives the raster image its size.
        QCOMPARE(
            FlagCache::cacheKey(":/vorn/flags/de.svg", 24.1, 1, "gem"), QStringLiteral(":/vorn/flags/de.svg|25|gem"));
    }
};

QTEST_MAIN(TestFlags)
#include "tst_flags.moc"
