/*
 * Drives the QR path in both directions: text becomes a matrix, the matrix is painted in its plain
 * or animated form, and the picture goes back through the decoder. Scanner cases feed such
 * pictures into an image source and watch what the scanner state accepts. The last case writes the
 * shared file to a real temporary folder and checks its mode bits and how links are handled.
 */
#include "platform/systemshare.h"
#include "subscription/qrcode.h"
#include "subscription/qrscanner.h"
#include "subscription/sharing.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vorn;

namespace {

const QString kLink = QStringLiteral("https://s.vorn-sub.net/sub/Tok3n_abc");

// A plain code on white, the way a phone screen would show it.
QImage plainCode(const QString& text, int side = 300)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The border gives the decoder a quiet zone. At side 300 it is 37 pixels, which leaves 226 for
    // the code.
    const int border = side / 8;
    painter.translate(border, border);
    paintPlainQr(painter, side - 2 * border, encodeQrMatrix(text), 0, Qt::black);
    return image;
}

// Several codes side by side in one frame.
QImage frameOf(const QStringList& texts)
{
    // Each 300-pixel code sits in its own 320-pixel cell, so two neighbours keep 94 white pixels
    // between their modules: 37 + 20 + 37.
    QImage frame(320 * int(texts.size()), 320, QImage::Format_RGB32);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    for (int i = 0; i < texts.size(); ++i)
        painter.drawImage(320 * i + 10, 10, plainCode(texts.at(i)));
    return frame;
}

} // namespace

// The QR code from its matrix to its pictures and back through the real
// decoder; the scanner's one accepted text; the shared picture's file.
class TestQrCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Four bytes fit the smallest code, 21 modules wide. The hole is centred in it: 8 modules
    // before, 5 of hole, 8 after. QR sizes are 17 + 4 * version, hence the remainder of 1.
    void matrixAndHole()
    {
        const QrMatrix small = encodeQrMatrix(QStringLiteral("vorn"));
        QCOMPARE(small.size, 21);
        const QrHole hole = animatedQrHole(small.size);
        QCOMPARE(hole.first, 8);
        QCOMPARE(hole.width, 5);
        QCOMPARE(encodeQrMatrix(kLink).size % 4, 1);
        // 5000 characters exceed the largest QR code, and the encoder reports that with an empty
        // matrix.
        QVERIFY(encodeQrMatrix(QString(5000, u'x')).isEmpty());
    }

    void curveOvershootsAndSettles()
    {
        // QCOMPARE is fuzzy for doubles, but against 0.0 only an exact zero passes.
        QCOMPARE(backOutCurve(0), 0.0);
        QCOMPARE(backOutCurve(1), 1.0);
        double peak = 0;
        for (int i = 1; i < 100; ++i)
            peak = std::max(peak, backOutCurve(i / 100.0));
        QVERIFY(peak > 1.0);
    }

    void animatedCodeDecodesToTheLink()
    {
        const QrMatrix matrix = encodeQrMatrix(kLink);
        // Progress 1.0 is the end of the animation. Decoding it proves that the hole leaves enough
        // of the code for error correction to recover the link.
        const QImage finished = renderAnimatedQr(matrix, 660, 1.0);
        QCOMPARE(decodeQrTexts(finished), QStringList { kLink });
        // The centre word's family was registered for it, not left to a fallback.
        QVERIFY(QFontDatabase::hasFamily(QStringLiteral("Onest")));
        // At the start nothing is drawn yet.
        const QImage start = renderAnimatedQr(matrix, 220, 0.0);
        QVERIFY(decodeQrTexts(start).isEmpty());
        QCOMPARE(start.pixelColor(start.width() / 2, start.height() / 2), QColor(Qt::white));
        // The centre mark stands in the hole once finished.
        QCOMPARE(finished.pixelColor(finished.width() / 2, finished.height() / 2 - 4).lightness() < 128
                || finished.pixelColor(finished.width() / 2, finished.height() / 2 + 20).lightness() < 128,
            true);
    }

    // Each inner list is one frame, and its strings are the codes shown side by side in it. An
    // empty accepted column means that no signal may come.
    void scannerAcceptsOneText_data()
    {
        QTest::addColumn<QList<QStringList>>("frames");
        QTest::addColumn<QString>("accepted");
        QTest::newRow("one code") << QList<QStringList> { { kLink } } << kLink;
        QTest::newRow("first of several codes") << QList<QStringList> { { kLink, QStringLiteral("second") } } << kLink;
        QTest::newRow("blank code, then a link") << QList<QStringList> { { QStringLiteral("   ") }, { kLink } }
                                                 << kLink;
        QTest::newRow("two quick detections") << QList<QStringList> { { kLink }, { QStringLiteral("later") } }
                                              << kLink;
        QTest::newRow("blank only") << QList<QStringList> { { QStringLiteral(" ") } } << QString();
    }
    void scannerAcceptsOneText()
    {
        QFETCH(QList<QStringList>, frames);
        QFETCH(QString, accepted);
        auto source = std::make_unique<ImageScannerSource>();
        // Taken before the move, which leaves the unique_ptr empty. The state must outlive each
        // use of this pointer.
        ImageScannerSource* images = source.get();
        QrScannerState state(std::move(source));
        QSignalSpy spy(&state, &QrScannerState::accepted);
        state.start();
        for (const QStringList& texts : frames)
            images->feed(frameOf(texts));
        // Checked straight after feeding, with no event loop between, so acceptance has to happen
        // inside feed().
        QCOMPARE(spy.count(), accepted.isEmpty() ? 0 : 1);
        if (!accepted.isEmpty())
            QCOMPARE(spy.first().first().toString(), accepted);
        QCOMPARE(state.handled(), !accepted.isEmpty());
    }

    void scannerFindsEveryCodeOfAFrame()
    {
        const QStringList texts = decodeQrTexts(frameOf({ kLink, QStringLiteral("second") }));
        // Only the number and the link's presence are checked; the order of the results is left
        // open.
        QCOMPARE(texts.size(), 2);
        QVERIFY(texts.contains(kLink));
    }

    void scannerErrorsAndTorch()
    {
        auto source = std::make_unique<ImageScannerSource>();
        ImageScannerSource* images = source.get();
        QrScannerState state(std::move(source));
        state.start();
        images->fail(ScannerSource::Failure::permissionDenied);
        QCOMPARE(state.errorText(), QrScannerState::kPermissionText);
        // A later failure replaces the text of the earlier one.
        images->fail(ScannerSource::Failure::unavailable);
        QCOMPARE(state.errorText(), QrScannerState::kUnavailableText);
        state.toggleTorch(); // no torch: nothing happens
        QVERIFY(!state.torchOn());
    }

    void privateFile()
    {
        QTemporaryDir base;
        const QString dir = base.filePath(QStringLiteral("share"));
        const auto path = writePrivateFile(dir, kSharedQrFileName, "first");
        QVERIFY(path);
        QCOMPARE(QFileInfo(*path).dir().absolutePath(), QDir(dir).absolutePath());
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &info), 0);
        // The mask drops the file type bits, leaving owner-only access: 0700 for the folder, 0600
        // for the file.
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(*path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));

        // A link planted under the name is replaced, not written through.
        const QString victim = base.filePath(QStringLiteral("victim"));
        QFile(victim).open(QIODevice::WriteOnly);
        // QFile::link fails when the name is taken, so the first file has to go before the link is
        // planted.
        QFile::remove(*path);
        QVERIFY(QFile::link(victim, *path));
        QVERIFY(writePrivateFile(dir, kSharedQrFileName, "second"));
        QVERIFY(!QFileInfo(*path).isSymLink());
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::ReadOnly));
        // Still empty, so the second write did not reach the link's target.
        QCOMPARE(victimFile.readAll(), QByteArray());

        // A folder that is a link is refused.
        const QString linked = base.filePath(QStringLiteral("linked"));
        QVERIFY(QFile::link(base.path(), linked));
        QVERIFY(!writePrivateFile(linked, kSharedQrFileName, "x"));
    }
};

// Painting text and querying fonts need a GUI application object, which this macro creates when
// the GUI module is linked.
QTEST_MAIN(TestQrCode)
#include "tst_qrcode.moc"
